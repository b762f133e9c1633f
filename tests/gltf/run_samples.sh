#!/bin/bash
# The Khronos glTF validator's client (validate.mjs) on the assets of samples/: node --test
# samples.test.mjs. scripts/test.sh installs the validator from npm; without it (or without node)
# the test says that it was skipped and why, and exits 77, which CTest lists as skipped.
cd "$(dirname "$0")" || exit 2
if ! command -v node >/dev/null; then
  echo "SKIPPED gltf_validator_samples: node is not installed (scripts/test.sh installs nodejs and npm)"
  exit 77
fi
if [ ! -d node_modules/gltf-validator ]; then
  echo "SKIPPED gltf_validator_samples: the npm package gltf-validator is not installed in tests/gltf" \
    "(run npm ci there, as scripts/test.sh does)"
  exit 77
fi
exec node --test samples.test.mjs
