#!/usr/bin/env bash
# The GraphQL test servers' packages, pinned by their own lock.
exec "$(cd "$(dirname "$0")/../.." && pwd)/scripts/ensure-npm-deps.sh" "$(dirname "$0")"
