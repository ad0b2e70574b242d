import type { ScriptKind } from '../../workers/script-runtime/types';

export const SCRIPT_TIMEOUT_MS = 10_000;
export const MALFORMED_RESULT = 'Script returned a malformed result.';

export const TEXTS: Record<ScriptKind, { noWorkers: string; startFailed: string; timedOut: string }> = {
  testScript: {
    noWorkers: 'Web Workers are not available. Test scripts require Worker support.',
    startFailed: 'Failed to initialize test script worker.',
    timedOut: 'Test script timed out after 10 seconds.',
  },
  preRequest: {
    noWorkers: 'Web Workers are not available. Pre-request scripts require Worker support.',
    startFailed: 'Failed to initialize pre-request script worker.',
    timedOut: 'Pre-request script timed out after 10 seconds.',
  },
};
