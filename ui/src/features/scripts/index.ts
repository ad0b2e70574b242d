// Public entry of the scripts feature: the two runners, the worker pre-start, the single-send test
// runner and the "Scripts" sub-tab of the request editor.
export { runPreRequestScript, runTestScript, prestartScriptWorkers, prestartScriptWorkersFor, runTestScriptForSend } from './runners';
export { ScriptsTab } from './ScriptsTab';
export type { ScriptContext, ScriptResult, ExecutionDirective, TestOutcome } from '../../workers/script-runtime/types';
