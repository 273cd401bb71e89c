'use strict';
// The encodings of the Encoding Standard with their labels, in the order of
// docs/encodings.md (test/cli_encodings.test.js holds the two to each other).
// `family` says how the command line may cut that encoding's input into chunks.
const ENCODINGS = [
  { name: 'UTF-8', family: 'utf8',
    labels: ['unicode-1-1-utf-8', 'unicode11utf8', 'unicode20utf8', 'utf-8', 'utf8', 'x-unicode20utf8'] },
  { name: 'IBM866', family: 'single',
    labels: ['866', 'cp866', 'csibm866', 'ibm866'] },
  { name: 'ISO-8859-2', family: 'single',
    labels: ['csisolatin2', 'iso-8859-2', 'iso-ir-101', 'iso8859-2', 'iso88592', 'iso_8859-2', 'iso_8859-2:1987', 'l2', 'latin2'] },
  { name: 'ISO-8859-3', family: 'single',
    labels: ['csisolatin3', 'iso-8859-3', 'iso-ir-109', 'iso8859-3', 'iso88593', 'iso_8859-3', 'iso_8859-3:1988', 'l3', 'latin3'] },
  { name: 'ISO-8859-4', family: 'single',
    labels: ['csisolatin4', 'iso-8859-4', 'iso-ir-110', 'iso8859-4', 'iso88594', 'iso_8859-4', 'iso_8859-4:1988', 'l4', 'latin4'] },
  { name: 'ISO-8859-5', family: 'single',
    labels: ['csisolatincyrillic', 'cyrillic', 'iso-8859-5', 'iso-ir-144', 'iso8859-5', 'iso88595', 'iso_8859-5', 'iso_8859-5:1988'] },
  { name: 'ISO-8859-6', family: 'single',
    labels: ['arabic', 'asmo-708', 'csiso88596e', 'csiso88596i', 'csisolatinarabic', 'ecma-114', 'iso-8859-6', 'iso-8859-6-e', 'iso-8859-6-i', 'iso-ir-127', 'iso8859-6', 'iso88596', 'iso_8859-6', 'iso_8859-6:1987'] },
  { name: 'ISO-8859-7', family: 'single',
    labels: ['csisolatingreek', 'ecma-118', 'elot_928', 'greek', 'greek8', 'iso-8859-7', 'iso-ir-126', 'iso8859-7', 'iso88597', 'iso_8859-7', 'iso_8859-7:1987', 'sun_eu_greek'] },
  { name: 'ISO-8859-8', family: 'single',
    labels: ['csiso88598e', 'csisolatinhebrew', 'hebrew', 'iso-8859-8', 'iso-8859-8-e', 'iso-ir-138', 'iso8859-8', 'iso88598', 'iso_8859-8', 'iso_8859-8:1988', 'visual'] },
  { name: 'ISO-8859-8-I', family: 'single',
    labels: ['csiso88598i', 'iso-8859-8-i', 'logical'] },
  { name: 'ISO-8859-10', family: 'single',
    labels: ['csisolatin6', 'iso-8859-10', 'iso-ir-157', 'iso8859-10', 'iso885910', 'l6', 'latin6'] },
  { name: 'ISO-8859-13', family: 'single',
    labels: ['iso-8859-13', 'iso8859-13', 'iso885913'] },
  { name: 'ISO-8859-14', family: 'single',
    labels: ['iso-8859-14', 'iso8859-14', 'iso885914'] },
  { name: 'ISO-8859-15', family: 'single',
    labels: ['csisolatin9', 'iso-8859-15', 'iso8859-15', 'iso885915', 'iso_8859-15', 'l9'] },
  { name: 'ISO-8859-16', family: 'single',
    labels: ['iso-8859-16'] },
  { name: 'KOI8-R', family: 'single',
    labels: ['cskoi8r', 'koi', 'koi8', 'koi8-r', 'koi8_r'] },
  { name: 'KOI8-U', family: 'single',
    labels: ['koi8-ru', 'koi8-u'] },
  { name: 'macintosh', family: 'single',
    labels: ['csmacintosh', 'mac', 'macintosh', 'x-mac-roman'] },
  { name: 'windows-874', family: 'single',
    labels: ['dos-874', 'iso-8859-11', 'iso8859-11', 'iso885911', 'tis-620', 'windows-874'] },
  { name: 'windows-1250', family: 'single',
    labels: ['cp1250', 'windows-1250', 'x-cp1250'] },
  { name: 'windows-1251', family: 'single',
    labels: ['cp1251', 'windows-1251', 'x-cp1251'] },
  { name: 'windows-1252', family: 'single',
    labels: ['ansi_x3.4-1968', 'ascii', 'cp1252', 'cp819', 'csisolatin1', 'ibm819', 'iso-8859-1', 'iso-ir-100', 'iso8859-1', 'iso88591', 'iso_8859-1', 'iso_8859-1:1987', 'l1', 'latin1', 'us-ascii', 'windows-1252', 'x-cp1252'] },
  { name: 'windows-1253', family: 'single',
    labels: ['cp1253', 'windows-1253', 'x-cp1253'] },
  { name: 'windows-1254', family: 'single',
    labels: ['cp1254', 'csisolatin5', 'iso-8859-9', 'iso-ir-148', 'iso8859-9', 'iso88599', 'iso_8859-9', 'iso_8859-9:1989', 'l5', 'latin5', 'windows-1254', 'x-cp1254'] },
  { name: 'windows-1255', family: 'single',
    labels: ['cp1255', 'windows-1255', 'x-cp1255'] },
  { name: 'windows-1256', family: 'single',
    labels: ['cp1256', 'windows-1256', 'x-cp1256'] },
  { name: 'windows-1257', family: 'single',
    labels: ['cp1257', 'windows-1257', 'x-cp1257'] },
  { name: 'windows-1258', family: 'single',
    labels: ['cp1258', 'windows-1258', 'x-cp1258'] },
  { name: 'x-mac-cyrillic', family: 'single',
    labels: ['x-mac-cyrillic', 'x-mac-ukrainian'] },
  { name: 'GBK', family: 'gb18030',
    labels: ['chinese', 'csgb2312', 'csiso58gb231280', 'gb2312', 'gb_2312', 'gb_2312-80', 'gbk', 'iso-ir-58', 'x-gbk'] },
  { name: 'gb18030', family: 'gb18030',
    labels: ['gb18030'] },
  { name: 'Big5', family: 'big5',
    labels: ['big5', 'big5-hkscs', 'cn-big5', 'csbig5', 'x-x-big5'] },
  { name: 'EUC-JP', family: 'eucjp',
    labels: ['cseucpkdfmtjapanese', 'euc-jp', 'x-euc-jp'] },
  { name: 'ISO-2022-JP', family: 'iso2022jp',
    labels: ['csiso2022jp', 'iso-2022-jp'] },
  { name: 'Shift_JIS', family: 'shiftjis',
    labels: ['csshiftjis', 'ms932', 'ms_kanji', 'shift-jis', 'shift_jis', 'sjis', 'windows-31j', 'x-sjis'] },
  { name: 'EUC-KR', family: 'euckr',
    labels: ['cseuckr', 'csksc56011987', 'euc-kr', 'iso-ir-149', 'korean', 'ks_c_5601-1987', 'ks_c_5601-1989', 'ksc5601', 'ksc_5601', 'windows-949'] },
  { name: 'replacement', family: 'replacement',
    labels: ['csiso2022kr', 'hz-gb-2312', 'iso-2022-cn', 'iso-2022-cn-ext', 'iso-2022-kr', 'replacement'] },
  { name: 'UTF-16BE', family: 'utf16',
    labels: ['unicodefffe', 'utf-16be'] },
  { name: 'UTF-16LE', family: 'utf16',
    labels: ['csunicode', 'iso-10646-ucs-2', 'ucs-2', 'unicode', 'unicodefeff', 'utf-16', 'utf-16le'] },
  { name: 'x-user-defined', family: 'single',
    labels: ['x-user-defined'] },
];

const byLabel = new Map();
for (const encoding of ENCODINGS) {
  for (const label of encoding.labels) byLabel.set(label, encoding);
}

// The standard's "get an encoding": ASCII whitespace stripped from both ends,
// ASCII letters folded to lower case, then an exact match. Gives the record
// (compare records with ===) or undefined.
function resolveLabel(label) {
  const key = label.replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '').replace(/[A-Z]+/g, (s) => s.toLowerCase());
  return byLabel.get(key);
}

const UTF_8 = byLabel.get('utf-8');
const UTF_16LE = byLabel.get('utf-16le');
const UTF_16BE = byLabel.get('utf-16be');

module.exports = { ENCODINGS, resolveLabel, UTF_8, UTF_16LE, UTF_16BE };
