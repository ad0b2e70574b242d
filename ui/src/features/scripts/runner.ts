// One script run: a fresh worker per run, the time limit, and the checks on what comes back.
import { SCHEMA_HANDOVER, type ExecutionDirective, type ScriptContext, type ScriptKind, type ScriptResult, type TestOutcome, type WorkerBundle } from '../../workers/script-runtime/types';
import { copyEntries } from '../../workers/script-runtime/maps';
import type { ScriptLauncher } from './launcher';
import { MALFORMED_RESULT, SCRIPT_TIMEOUT_MS, TEXTS } from './texts';

export interface RunOptions {
  launcher: ScriptLauncher;
  /** The time limit; the default is ten seconds. */
  timeoutMs?: number;
}

const isMap = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

function isDirective(v: unknown): v is ExecutionDirective {
  if (!isMap(v)) return false;
  if (v.type === 'skipRequest' || v.type === 'abort') return true;
  return v.type === 'setNextRequest' && typeof v.nextRequestName === 'string';
}

const isTest = (v: unknown): v is TestOutcome =>
  isMap(v) && typeof v.name === 'string' && typeof v.passed === 'boolean' && (v.error === undefined || typeof v.error === 'string');

/** The reply as a result, or null when it is not a result of this kind. */
export function checkReply(kind: ScriptKind, reply: unknown): ScriptResult | null {
  if (!isMap(reply)) return null;
  const { logs, tests, scriptError, executionDirective, environment, collectionVariables } = reply;
  if (!Array.isArray(logs) || !logs.every((l) => typeof l === 'string')) return null;
  if (kind === 'testScript' && (!Array.isArray(tests) || !tests.every(isTest))) return null;
  if (scriptError !== undefined && typeof scriptError !== 'string') return null;
  if (executionDirective !== undefined && !isDirective(executionDirective)) return null;
  if (environment !== undefined && !isMap(environment)) return null;
  if (collectionVariables !== undefined && !isMap(collectionVariables)) return null;
  const out: ScriptResult = { logs };
  if (kind === 'testScript') out.tests = tests as TestOutcome[];
  if (scriptError !== undefined) out.scriptError = scriptError;
  if (executionDirective !== undefined) out.executionDirective = executionDirective;
  if (environment !== undefined) out.environment = environment;
  if (collectionVariables !== undefined) out.collectionVariables = collectionVariables;
  return out;
}

const failed = (kind: ScriptKind, scriptError: string): ScriptResult =>
  kind === 'testScript' ? { tests: [], logs: [], scriptError } : { logs: [], scriptError };

/**
 * The bundle a script starts in. A cheap look at the text: a script that names the schema check
 * gets the worker with ajv; any other gets the everyday one, which hands the run over should the
 * check be called after all (a name built at run time).
 */
export function bundleFor(kind: ScriptKind, script: string): WorkerBundle {
  return kind === 'testScript' && script.includes('jsonSchema') ? 'testScriptSchema' : kind;
}

const isHandover = (data: unknown): boolean => isMap(data) && data.handover === SCHEMA_HANDOVER.handover && Object.keys(data).length === 1;

/** Runs one script; resolves, never rejects. The context's two maps receive the script's writes. */
export async function runScript(kind: ScriptKind, script: string, context: ScriptContext, options: RunOptions): Promise<ScriptResult> {
  if (typeof script !== 'string' || script.trim() === '') return kind === 'testScript' ? { tests: [], logs: [] } : { logs: [] };
  const bundle = bundleFor(kind, script);
  const first = await runIn(bundle, kind, script, context, options);
  // A handed-over run starts again from the start, in a fresh schema worker with its own time limit;
  // the first worker's writes never reached the context.
  if (first === 'handover') {
    const second = await runIn('testScriptSchema', kind, script, context, options);
    return second === 'handover' ? failed(kind, MALFORMED_RESULT) : second;
  }
  return first;
}

async function runIn(bundle: WorkerBundle, kind: ScriptKind, script: string, context: ScriptContext, options: RunOptions): Promise<ScriptResult | 'handover'> {
  const texts = TEXTS[kind];
  let acquired;
  try {
    acquired = await options.launcher.acquire(bundle);
  } catch {
    return failed(kind, texts.startFailed);
  }
  if (!acquired.ok) return failed(kind, acquired.reason === 'no-workers' ? texts.noWorkers : texts.startFailed);
  const { lease } = acquired;
  return new Promise<ScriptResult | 'handover'>((resolve) => {
    let done = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (result: ScriptResult | 'handover') => {
      if (done) return;
      done = true;
      if (timer !== undefined) clearTimeout(timer);
      lease.port.onmessage = null;
      lease.end();
      resolve(result);
    };
    lease.onError((message) => finish(failed(kind, message || 'The script worker failed.')));
    lease.port.onmessage = (e: MessageEvent) => {
      // Only the everyday test worker hands over, and only once.
      if (bundle === 'testScript' && isHandover(e.data)) {
        finish('handover');
        return;
      }
      const result = checkReply(kind, e.data);
      if (!result) {
        finish({ ...failed(kind, MALFORMED_RESULT) });
        return;
      }
      copyEntries(result.environment, context.environment);
      copyEntries(result.collectionVariables, context.collectionVariables);
      finish(result);
    };
    try {
      lease.port.postMessage({ script, context });
    } catch {
      finish(failed(kind, texts.startFailed));
      return;
    }
    timer = setTimeout(() => finish(failed(kind, texts.timedOut)), options.timeoutMs ?? SCRIPT_TIMEOUT_MS);
  });
}
