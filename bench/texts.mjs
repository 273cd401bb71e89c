// Benchmark texts: deterministic pseudo-text per script, and each text's
// expected bytes in every encoding it is measured in.
//
// The expected bytes never come from strictcodec. Legacy bytes are
// iconv-lite's output, accepted only when a second reader gives back the
// same text: Node's TextDecoder (ICU) in fatal mode, or for windows-1252,
// windows-1251 and windows-1253 the Encoding Standard's index files (Node
// 20's TextDecoder reads windows-1252's 0x80-0x9F as C1 controls); a
// character where the two disagree is dropped from its script's alphabet
// before any text is made. ISO-2022-JP is derived from the EUC-JP bytes (the
// JIS X 0208 row/cell bytes with the high bit cleared, between ESC $ B and
// ESC ( B), read back by TextDecoder.
//
//   node bench/texts.mjs --write DIR   writes DIR/<case>.<size>.{utf8,bin} for the native bench
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const iconv = require('iconv-lite');

export const SIZES = { '32B': 32, '4KiB': 4096, '1MiB': 1 << 20 };

// Common characters per script, roughly by frequency.
const ALPHABETS = {
  western: {
    // Words of French, German, Spanish and Portuguese prose; the accented
    // ones come up about as often as they do in such text.
    words: ('le la les de des et est une dans pour que qui avec sur pas plus très été être déjà où ' +
      'français élève café façade naïve théâtre noël Ça à ça après première fenêtre hôtel ' +
      'der die das und ist nicht mit für über schön größer Straße Müller Mädchen Bücher wäre ' +
      'el la los que por con para año niño señor mañana también está información corazón ' +
      'o a os de que não são coração ação português você até já além irmã ' +
      'the of and to in is €5 — “quoted” ‘single’ … naïveté').split(' '),
    punctuation: ['.', ',', ';', ':', '!', '?'],
  },
  japanese: {
    chars: 'のにはをたがでてとしれさかなっいうるあもすこまりられくおだよえけせそつねひふへほみむめやゆわん' +
      'アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンッーャュョ' +
      '日本人大年中出上生子分行一国会時同見事自社者地業方新場員立開手力問代明動京目通言理体田主題意不作用度強' +
      '公持野以思家世多正安院心界教文元重近考画海売知道集別物使品計死特私始朝運終台広住真有口少町料工建空急止送' +
      '切転研足究楽起着店病質待試族銀早映親験英医仕去味写字答夜音注帰古歌買悪図週室歩風紙黒花春赤青館屋色走秋夏',
    punctuation: ['、', '。', '「', '」', '.', ','],
  },
  chinese_simplified: {
    chars: '的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么' +
      '心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分' +
      '将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重' +
      '被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住',
    punctuation: ['，', '。', '、', '“', '”', '.', ','],
  },
  chinese_traditional: {
    chars: '的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著去之過家學對可她裡後小麼' +
      '心多天而能好都然沒日於起還發成事只作當想看文無開手十用主行方又如前所本見經頭面公同三已老從動兩長知民樣現分' +
      '將外但身些與高意進把法此實回二理美點月明其種聲全工己話兒者向情部正名定女問力機給等幾很業最間新什打便位因重' +
      '被走電四第門相次東政海口使教西再平真聽世氣信北少關並內加化由卻代軍產入先山五太水萬市眼體別處總才場師書比住',
    punctuation: ['，', '。', '、', '「', '」', '.', ','],
  },
  korean: {
    chars: '이다는에의가을를하고서지기사로도한으리나게대수자아인그시어정것일들있해적만주전제생부상국장했라보우과면성거' +
      '연동방원경물요되여문내소중무학세간신회없말년위실분개마결계행공관화본민모발데히저때명미안은습니까입합니',
    punctuation: ['.', ',', '?', '!'],
  },
  russian: {
    // Words of Russian prose, the short function words first.
    words: ('и в не на я что он с как а то все она так его но да ты к у же вы за бы по только её мне было ' +
      'вот от меня ещё нет о из ему теперь когда даже ну вдруг ли если уже или ни быть был него до вас ' +
      'нибудь опять уж вам ведь там потом себя ничего ей может они тут где есть надо ней для мы тебя их ' +
      'чем была сам чтоб без будто чего раз тоже себе под будет ж тогда кто этот говорил того потому этого ' +
      'какой совсем ним здесь этом один почти мой тем чтобы нее сейчас были куда зачем всех никогда можно ' +
      'при наконец два об другой хоть после над больше тот через эти нас про всего них какая много разве ' +
      'сказала три эту моя впрочем хорошо свою этой перед иногда лучше чуть том нельзя такой им более ' +
      'всегда конечно всю между человек время жизнь день рука глаза слово дело голова лицо друг ребёнок ' +
      'Москва Россия «цитата» — №5').split(' '),
    punctuation: ['.', ',', ';', ':', '!', '?', '…'],
  },
  greek: {
    // Words of Greek prose with their accents.
    words: ('και το να η του της με που την ο για δεν στο από τα τον θα είναι οι στην σε των ένα μου ' +
      'τι στη τους αλλά μια πιο σου ότι ή μας είχε όταν αυτό τη ήταν έχει όπως κάτι πολύ μόνο ' +
      'μετά αν έτσι εδώ γιατί τώρα όλα κι ποτέ πάντα χρόνια άνθρωπος ζωή μέρα σπίτι δουλειά ' +
      'Ελλάδα Αθήνα ώρα έργο λόγος ψυχή ύπνος ήλιος θάλασσα φίλος «εισαγωγικά» — €5').split(' '),
    punctuation: ['.', ',', ';', ':', '!', '…'],
  },
};

// The languages each encoding is measured with.
export const CASES = [
  { id: 'utf-8.western', label: 'utf-8', script: 'western' },
  { id: 'utf-8.japanese', label: 'utf-8', script: 'japanese' },
  { id: 'windows-1252', label: 'windows-1252', script: 'western' },
  { id: 'windows-1251', label: 'windows-1251', script: 'russian' },
  { id: 'windows-1253', label: 'windows-1253', script: 'greek' },
  { id: 'shift_jis', label: 'shift_jis', script: 'japanese' },
  { id: 'euc-jp', label: 'euc-jp', script: 'japanese' },
  { id: 'iso-2022-jp', label: 'iso-2022-jp', script: 'japanese' },
  { id: 'gbk', label: 'gbk', script: 'chinese_simplified' },
  { id: 'gb18030', label: 'gb18030', script: 'chinese_simplified' },
  { id: 'big5', label: 'big5', script: 'chinese_traditional' },
  { id: 'euc-kr', label: 'euc-kr', script: 'korean' },
  { id: 'utf-16le', label: 'utf-16le', script: 'japanese' },
];

// Transcodings measured with encodeWithBuffer: the source case's bytes into `to`.
export const TRANSCODES = [
  { id: 'shift_jis>utf-8', from: 'shift_jis', to: 'utf-8', script: 'japanese' },
  { id: 'utf-8>gbk', from: 'utf-8', to: 'gbk', script: 'chinese_simplified' },
  { id: 'windows-1252>utf-8', from: 'windows-1252', to: 'utf-8', script: 'western' },
  { id: 'euc-kr>utf-8', from: 'euc-kr', to: 'utf-8', script: 'korean' },
  { id: 'big5>utf-8', from: 'big5', to: 'utf-8', script: 'chinese_traditional' },
];

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dataDir = path.join(root, 'data', 'encoding-standard');

// Byte 0x80 + i reads as the code point at pointer i.
function singleByteIndex(name) {
  const table = new Array(128).fill(null);
  for (const line of fs.readFileSync(path.join(dataDir, `index-${name}.txt`), 'utf8').split('\n')) {
    const m = /^\s*(\d+)\s+0x([0-9A-Fa-f]+)/.exec(line);
    if (m) table[Number(m[1])] = Number.parseInt(m[2], 16);
  }
  return table;
}
// The single-byte encodings read back through the standard's index files
// (Node 20's TextDecoder reads windows-1252's 0x80-0x9F as C1 controls).
const singleByteIndexes = new Map(['windows-1252', 'windows-1251', 'windows-1253']
  .map((name) => [name, singleByteIndex(name)]));
export const referenceNote = `${[...singleByteIndexes.keys()].join(', ')} checked against the standard's index files`;

const fatalDecoders = new Map();
function readBack(label, bytes) {
  const index = singleByteIndexes.get(label);
  if (index) {
    let text = '';
    for (const b of bytes) {
      const cp = b < 0x80 ? b : index[b - 0x80];
      if (cp === null) return null;
      text += String.fromCodePoint(cp);
    }
    return text;
  }
  if (!fatalDecoders.has(label)) fatalDecoders.set(label, new TextDecoder(label, { fatal: true, ignoreBOM: true }));
  try {
    return fatalDecoders.get(label).decode(bytes);
  } catch {
    return null;
  }
}

function eucJpToIso2022Jp(euc) {
  const out = [];
  let jis = false;
  for (let i = 0; i < euc.length;) {
    const b = euc[i];
    if (b < 0x80) {
      if (jis) out.push(0x1B, 0x28, 0x42);
      jis = false;
      out.push(b);
      i += 1;
    } else {
      if (b < 0xA1 || b > 0xFE) throw new Error('EUC-JP byte outside JIS X 0208: ' + b.toString(16));
      if (!jis) out.push(0x1B, 0x24, 0x42);
      jis = true;
      out.push(b & 0x7F, euc[i + 1] & 0x7F);
      i += 2;
    }
  }
  if (jis) out.push(0x1B, 0x28, 0x42);
  return Buffer.from(out);
}

// https://encoding.spec.whatwg.org/#output-encodings: the bytes `encode`
// gives for `text` under `label`.
export function referenceEncode(text, label) {
  switch (label) {
    case 'utf-8':
    case 'utf-16le':
      return Buffer.from(text, 'utf8');
    case 'iso-2022-jp':
      return eucJpToIso2022Jp(referenceEncode(text, 'euc-jp'));
    default:
      return iconv.encode(text, label);
  }
}

// The bytes `decode(bytes, label)` reads back to `text`.
export function referenceBytes(text, label) {
  if (label === 'utf-16le') return Buffer.from(text, 'utf16le');
  return referenceEncode(text, label);
}

function agreed(text, label) {
  const bytes = referenceBytes(text, label);
  return readBack(label, bytes) === text && (label === 'utf-16le' || label === 'utf-8' ||
    label === 'iso-2022-jp' || iconv.decode(bytes, label) === text);
}

const LABELS_OF_SCRIPT = {};
for (const c of [...CASES, ...TRANSCODES.flatMap((t) => [{ label: t.from, script: t.script }, { label: t.to, script: t.script }])]) {
  (LABELS_OF_SCRIPT[c.script] ??= new Set()).add(c.label);
}

const alphabetCache = new Map();
// The script's characters (or words) that every reference agrees on in
// every encoding the script is measured in.
export function alphabet(script) {
  if (alphabetCache.has(script)) return alphabetCache.get(script);
  const source = ALPHABETS[script];
  const labels = [...LABELS_OF_SCRIPT[script]];
  const keep = (s) => labels.every((l) => agreed(s, l));
  const units = source.words ?? [...source.chars];
  const result = {
    units: units.filter(keep),
    punctuation: source.punctuation.filter(keep),
    dropped: [...units, ...source.punctuation].filter((s) => !keep(s)),
    words: Boolean(source.words),
  };
  alphabetCache.set(script, result);
  return result;
}

// mulberry32: small, fast and the same everywhere.
export function prng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Words are drawn with a skew toward the front of the list, so frequent
// characters come up more; between words an ASCII space, now and then a
// punctuation mark or a number.
function* pieces(script) {
  const { units, punctuation, words } = alphabet(script);
  const random = prng(0x5EED ^ script.length * 7919);
  const pick = (list) => list[Math.floor(list.length * random() ** 2)];
  for (;;) {
    let word = '';
    const length = words ? 1 : 1 + Math.floor(random() * 5);
    for (let i = 0; i < length; ++i) word += pick(units);
    yield word;
    const r = random();
    if (r < 0.12) yield pick(punctuation);
    else if (r < 0.15) yield String(Math.floor(random() * 2000));
    yield ' ';
  }
}

// How many distinct texts a row below 1 MiB calls in turn. The processor
// must not learn them: an AMD EPYC of 2027 predicts the branches of
// ISO-2022-JP's pair loop on 32 texts of 4 KiB nearly as well as on one, and
// only on about 128 as badly as on a 1 MiB text. 16 texts, enough on the Xeon
// the count was first set on, let it learn V8's own conversions too.
// 128 texts of 4 KiB stay within a second-level cache.
export const DISTINCT_TEXTS = 128;

const textsCache = new Map();
// `count` consecutive texts of the script's pseudo-text, each the longest run
// of pieces whose bytes in `label` take at most `size` bytes (the stream is
// cut between pieces); each after the first starts with the piece that did
// not fit in the one before it.
export function makeTexts(script, label, size, count) {
  const key = `${script}|${label}|${size}|${count}`;
  if (textsCache.has(key)) return textsCache.get(key);
  const widths = new Map();
  const width = (piece) => {
    if (!widths.has(piece)) widths.set(piece, referenceBytes(piece, label).length);
    return widths.get(piece);
  };
  const texts = [];
  let text = '';
  let bytes = 0;
  // ISO-2022-JP pieces each carry their own escapes, so the sum overestimates.
  for (const piece of pieces(script)) {
    const w = width(piece);
    if (bytes + w > size) {
      texts.push(text);
      if (texts.length === count) break;
      text = '';
      bytes = 0;
      if (w > size) throw new Error(`${label}: a piece of ${w} bytes does not fit in ${size}`);
    }
    text += piece;
    bytes += w;
  }
  textsCache.set(key, texts);
  return texts;
}

// The longest run of the script's pseudo-text from its start whose bytes in
// `label` take at most `size` bytes.
export const makeText = (script, label, size) => makeTexts(script, label, size, 1)[0];

// A measured case: the text, its bytes under `label` and the checks.
export const material = (script, label, size) => materials(script, label, size, 1)[0];

// `count` measured cases of makeTexts's texts.
export function materials(script, label, size, count) {
  return makeTexts(script, label, size, count).map((text) => {
    const bytes = referenceBytes(text, label);
    if (readBack(label, bytes) !== text) throw new Error(`reference bytes for ${label} do not read back`);
    return { text, bytes, utf8: Buffer.from(text, 'utf8') };
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const i = process.argv.indexOf('--write');
  if (i < 0) {
    for (const script of Object.keys(ALPHABETS)) {
      const a = alphabet(script);
      console.log(`${script}: ${a.units.length} units kept, dropped: ${a.dropped.join(' ') || 'none'}`);
    }
    process.exit(0);
  }
  const dir = path.resolve(process.argv[i + 1]);
  fs.mkdirSync(dir, { recursive: true });
  const lines = [];
  for (const c of CASES) {
    for (const [name, size] of Object.entries(SIZES)) {
      const m = material(c.script, c.label, size);
      fs.writeFileSync(path.join(dir, `${c.id}.${name}.bin`), m.bytes);
      fs.writeFileSync(path.join(dir, `${c.id}.${name}.utf8`), m.utf8);
      lines.push(`${c.id} ${c.label} ${name}`);
    }
  }
  fs.writeFileSync(path.join(dir, 'cases.txt'), lines.join('\n') + '\n');
  console.log(`wrote ${lines.length} cases to ${dir}`);
}
