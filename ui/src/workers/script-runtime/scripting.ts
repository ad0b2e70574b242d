// The run of one script in this thread, with the reference resolver of pre-request scripts.
import { variableMapFrom } from '../../request/variables/resolver';
import { runScriptWith, type ReplaceIn, type TestApi } from './run';
import type { ScriptContext, ScriptKind, ScriptResult } from './types';

export { MAX_TESTS, type TestApi } from './run';

const replaceIn: ReplaceIn = (values, text) => variableMapFrom(values, true).replaceIn(text);

/** Runs `script` against `context` (its maps are written in place); never throws. */
export function runScriptHere(kind: ScriptKind, script: string, context: ScriptContext, testApi?: TestApi): ScriptResult {
  return runScriptWith(kind, script, context, testApi, replaceIn);
}
