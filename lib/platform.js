'use strict';
// Where a prebuilt addon for this process lives: prebuilds/<tag>/strictcodec.node.
//
// The tag is `<platform>-<arch>`, with one refinement. On 32-bit ARM Linux a
// .node only works in a node of the same float ABI (hard-float and softfp
// objects refuse to load into each other) and on a CPU with the instructions
// it was built for (an ARMv7 build loads on an ARMv6 CPU and then dies of
// SIGILL, which no loader can catch). So the tag there names both:
//   hard-float, ARMv7 or later   linux-arm-hf       (Debian armhf)
//   hard-float, older ARM        linux-armv6-hf     (e.g. Raspberry Pi OS on ARMv6)
//   softfp or soft               linux-arm-softfp   (Debian armel)
//   not stated                   linux-arm
// Only linux-arm-hf of these is shipped (docs/platforms.md, "Prebuilt binaries").
// Android reports process.platform 'android' and gets android-<arch>: a
// bionic build, never a glibc one (docs/platforms.md, "Android").
const path = require('node:path');

const ADDON = 'strictcodec.node';

function armLinuxTag(floatAbi, armVersion) {
  if (floatAbi === 'softfp' || floatAbi === 'soft') return 'linux-arm-softfp';
  if (floatAbi !== 'hard' || armVersion === undefined) return 'linux-arm';
  return Number(armVersion) >= 7 ? 'linux-arm-hf' : `linux-armv${armVersion}-hf`;
}

function thisProcess() {
  const variables = process.config?.variables ?? {};
  return { platform: process.platform, arch: process.arch, floatAbi: variables.arm_float_abi, armVersion: variables.arm_version };
}

// Tags to look for, best first, for this process or for the one described
// (what the description leaves out counts as not stated).
function prebuildTags(described) {
  const { platform, arch, floatAbi, armVersion } = described ?? thisProcess();
  if (platform === 'linux' && arch === 'arm') return [armLinuxTag(floatAbi, armVersion)];
  return [`${platform}-${arch}`];
}

function prebuildCandidates(root, options) {
  return prebuildTags(options).map((tag) => path.join(root, 'prebuilds', tag, ADDON));
}

module.exports = { ADDON, prebuildTags, prebuildCandidates };
