#!/usr/bin/env bash
# Builds the terminal (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/plqbox4407_Term "$@"
