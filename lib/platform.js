'use strict';
// Where a prebuilt addon for this process lives: prebuilds/<tag>/strictcodec.node.
// 32-bit ARM Linux has two binary-incompatible float ABIs (a hard-float
// .node does not load into a softfp node and the other way round), so its
// tag names the one node was built with.
const path = require('node:path');

const ADDON = 'strictcodec.node';

function armFloatTags(floatAbi) {
  if (floatAbi === 'hard') return ['linux-arm-hf'];
  if (floatAbi === 'softfp' || floatAbi === 'soft') return ['linux-arm-softfp'];
  // A node that does not say: try both, the loader rejects the wrong one.
  return ['linux-arm-hf', 'linux-arm-softfp'];
}

// Tags to look for, best first.
function prebuildTags({
  platform = process.platform,
  arch = process.arch,
  floatAbi = process.config?.variables?.arm_float_abi,
} = {}) {
  if (platform === 'linux' && arch === 'arm') return armFloatTags(floatAbi);
  return [`${platform}-${arch}`];
}

function prebuildCandidates(root, options) {
  return prebuildTags(options).map((tag) => path.join(root, 'prebuilds', tag, ADDON));
}

module.exports = { ADDON, prebuildTags, prebuildCandidates };
