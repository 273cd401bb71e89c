#!/usr/bin/env node
// Writes a benchmark input of about SIZE bytes: lines of pseudo-text in one
// script, encoded by iconv-lite (not by strictcodec), one block repeated.
//
//   node bench/cli/make-input.mjs russian|japanese|chinese FILE [SIZE]
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const iconv = require('iconv-lite');

const SCRIPTS = {
  // windows-1251
  russian: { encoding: 'windows-1251', words: ('и в не на я что он с как а то все она так его но да ты к у же вы за бы ' +
    'по только ее мне было вот от меня еще нет о из ему теперь когда даже ну вдруг ли если уже или ни быть был ' +
    'него до вас нибудь опять уж вам ведь там потом себя ничего ей может они тут где есть надо ней для мы тебя ' +
    'их чем была сам чтоб без будто чего раз тоже себе под будет ж тогда кто этот того потому этого какой ' +
    'совсем ним здесь этом один почти мой тем чтобы нее сейчас были куда зачем всех никогда можно при наконец ' +
    'два об другой хоть после над больше тот через эти нас про всего них какая много разве три эту моя впрочем ' +
    'хорошо свою этой перед иногда лучше чуть том нельзя такой им более всегда конечно всю между Москва Россия ' +
    'Санкт-Петербург «кавычки» — №5 2024 год').split(' ') },
  // Shift_JIS: common kana and kanji (no backslash or tilde, which glibc's
  // Shift_JIS reads as yen and overline)
  japanese: { encoding: 'shift_jis', chars: 'のにはをたがでてとしれさかなっいうるあもすこまりられくおだよえけせそつねひふへほみむめやゆわん' +
    'アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンッーャュョ' +
    '日本人大年中出上生子分行一国会時同見事自社者地業方新場員立開手力問代明動京目通言理体田主題意不作用度強公' +
    '持野以思家世多正安院心界教文元重近考画海売知道集別物使品計死特私始朝運終台広住無真有口少町料工建空急止送',
    punctuation: ['、', '。', '「', '」', '・', '（', '）'] },
  // GBK from UTF-8
  chinese: { encoding: 'utf-8', chars: '的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心' +
    '多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明',
    punctuation: ['，', '。', '、', '；', '：', '“', '”'] },
};

const [name, file, sizeText] = process.argv.slice(2);
const script = SCRIPTS[name];
if (!script || !file) {
  console.error('usage: make-input.mjs russian|japanese|chinese FILE [SIZE]');
  process.exit(2);
}
const size = Number(sizeText ?? 1e9);

let seed = 12345;
const random = (n) => {
  seed = (seed * 1103515245 + 12345) >>> 0;
  return (seed >>> 8) % n;
};
const word = () => {
  if (script.words) return script.words[random(script.words.length)];
  let w = '';
  for (let i = 1 + random(4); i > 0; i--) w += script.chars[random(script.chars.length)];
  return w;
};
let text = '';
while (text.length < (1 << 19)) {
  let line = '';
  while (line.length < (script.words ? 70 : 35)) {
    line += word();
    const r = random(12);
    line += r === 0 ? `${random(1000)} ` : r === 1 ? (script.punctuation ?? ['.', ','])[random(2)] + ' ' : script.words ? ' ' : '';
  }
  text += `${line.trimEnd()}\n`;
}
const block = iconv.encode(text, script.encoding);
const fd = fs.openSync(file, 'w');
for (let written = 0; written < size; written += block.length) fs.writeSync(fd, block);
fs.closeSync(fd);
