// The run loop: iterations over data rows, scripts before and after each send, retries, delays
// and the scripts' directives. Pure: sending, scripts, waiting and store writes are injected.
import type { Collection, Environment, Request, Variable } from '../../../model/types';
import { collectionRequests, findFolder } from '../../../model/tree';
import { resolveInheritedAuth } from '../../../model/auth';
import type {
  PreRequestScriptResult,
  RunOptions,
  RunResponse,
  EngineResult,
  RunStopController,
  ScriptContext,
  ScriptRunResult,
  ScriptRunner,
  TestScriptResult,
} from '../types';
import { errorCategory, isSuccess } from './category';

export const DEFAULT_RUN_OPTIONS: RunOptions = { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false };

export interface SendArgs {
  collectionVariables: Variable[];
  dataVariables: Record<string, string>;
}

export interface EngineDeps {
  send(request: Request, environment: Environment | null, requestId: string, args: SendArgs): Promise<{ response: RunResponse }>;
  runPreRequestScript?: ScriptRunner;
  runTestScript?: ScriptRunner;
  /** The request's URL with variables resolved, for the recorded copy. */
  resolveUrl(request: Request, environment: Environment | null, args: SendArgs): Promise<string> | string;
  /** A changed or new environment value from a script. */
  writeEnvironment?(key: string, value: string): void;
  /** Changed and new collection values from a test script (merged into the collection by key). */
  writeCollectionVariables?(changes: Record<string, string>): void;
  sleep?(ms: number, stop: RunStopController): Promise<void>;
}

export interface RunOutcome {
  completed: boolean;
  stoppedByUser: boolean;
}

const hasScript = (s: string | undefined): s is string => typeof s === 'string' && s.trim() !== '';

function enabledMap(vars: Variable[] | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const v of vars ?? []) if (v.enabled !== false && v.key) out[v.key] = v.value ?? '';
  return out;
}

export function secretValues(environment: Environment | null, collection: Collection): string[] {
  const out: string[] = [];
  for (const v of [...(environment?.variables ?? []), ...(collection.variables ?? [])])
    if (v.type === 'secret' && typeof v.value === 'string' && v.value.length > 4) out.push(v.value);
  return out;
}

export function maskLine(line: string, secrets: string[]): string {
  let out = String(line);
  for (const s of secrets) out = out.split(s).join('****');
  return out;
}

function copyRequest(request: Request): Request {
  try {
    return JSON.parse(JSON.stringify(request)) as Request;
  } catch {
    return { ...request };
  }
}

/** The environment that is sent: its rows take the run's values, keys added by scripts follow. */
export function environmentFromMap(environment: Environment | null, map: Record<string, string>): Environment | null {
  if (!environment && Object.keys(map).length === 0) return null;
  const base: Environment = environment ?? { id: 'run-environment', name: 'No Environment', variables: [] };
  const seen = new Set<string>();
  const variables: Variable[] = base.variables.map((v) => {
    seen.add(v.key);
    return v.key in map ? { ...v, value: map[v.key] } : v;
  });
  for (const [key, value] of Object.entries(map))
    if (!seen.has(key)) variables.push({ id: key, key, value, enabled: true, type: 'default' });
  return { ...base, variables };
}

function collectionRows(map: Record<string, string>): Variable[] {
  return Object.entries(map).map(([key, value]) => ({ id: key, key, value, enabled: true }));
}

export function defaultSleep(ms: number, stop: RunStopController): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(done, ms);
    const off = (stop as { onStop?: (fn: () => void) => () => void }).onStop?.(done);
    function done() {
      clearTimeout(timer);
      off?.();
      resolve();
    }
  });
}

function requestList(collection: Collection, options: RunOptions): Request[] {
  const all = collectionRequests(collection);
  if (options.requestIds && options.requestIds.length > 0) {
    const byId = new Map(all.map((r) => [r.id, r]));
    return options.requestIds.map((id) => byId.get(id)).filter((r): r is Request => !!r);
  }
  if (options.folderId) {
    const folder = findFolder(collection, options.folderId);
    if (folder) return collectionRequests({ ...collection, requests: [], folders: [folder] });
  }
  return all;
}

function changedKeys(before: Record<string, string>, after: Record<string, string>): [string, string][] {
  return Object.entries(after).filter(([k, v]) => before[k] !== v);
}

async function runScript(run: ScriptRunner | undefined, script: string, context: ScriptContext): Promise<ScriptRunResult> {
  if (!run) return { logs: [], scriptError: 'Scripts are not available.' };
  try {
    return (await run(script, context)) ?? { logs: [] };
  } catch (err) {
    return { logs: [], scriptError: err instanceof Error ? err.message : String(err) };
  }
}

function asText(v: unknown): string {
  if (v === null || v === undefined) return '';
  if (typeof v === 'object') return JSON.stringify(v) ?? '';
  return String(v);
}

/** After a runner resolved, its maps (or the returned ones) stand in the run's maps, as texts. */
function adoptMaps(result: ScriptRunResult, context: ScriptContext, env: Record<string, string>, coll: Record<string, string>) {
  const adopt = (target: Record<string, string>, next: Record<string, unknown>) => {
    if (next !== target) for (const k of Object.keys(target)) if (!(k in next)) delete target[k];
    for (const [k, v] of Object.entries(next)) target[k] = asText(v);
  };
  adopt(env, (result.environment ?? context.environment) as Record<string, unknown>);
  adopt(coll, (result.collectionVariables ?? context.collectionVariables) as Record<string, unknown>);
}

export async function runCollection(
  collection: Collection,
  environment: Environment | null,
  onResult: (result: EngineResult) => void,
  optionsIn: Partial<RunOptions>,
  stop: RunStopController,
  deps: EngineDeps,
): Promise<RunOutcome> {
  const options: RunOptions = { ...DEFAULT_RUN_OPTIONS, ...optionsIn };
  const sleep = deps.sleep ?? defaultSleep;
  const list = requestList(collection, options);
  const secrets = secretValues(environment, collection);
  const envMap = enabledMap(environment?.variables);
  const collMap = enabledMap(collection.variables);
  const rows = options.dataRows && options.dataRows.length > 0 ? options.dataRows : [{}];
  const limit = 2 * list.length;
  const ended: RunOutcome = { completed: false, stoppedByUser: true };
  const emit = (r: EngineResult) => {
    try {
      onResult(r);
    } catch (err) {
      console.error('Run result callback failed', err);
    }
  };
  const writeEnv = (before: Record<string, string>) => {
    for (const [k, v] of changedKeys(before, envMap)) {
      try {
        deps.writeEnvironment?.(k, v);
      } catch {
        /* a failed write leaves the run's own map as it is */
      }
    }
  };

  for (let iteration = 0; iteration < rows.length; iteration++) {
    if (stop.isStopped()) return ended;
    const row = rows[iteration];
    let p = 0;
    let jumps = 0;
    while (p >= 0 && p < list.length) {
      if (stop.isStopped()) return ended;
      if (options.delayMs > 0 && !(p === 0 && iteration === 0)) {
        await sleep(options.delayMs, stop);
        if (stop.isStopped()) return ended;
      }
      const request = list[p];

      let preResult: PreRequestScriptResult | undefined;
      if (hasScript(request.preRequestScript)) {
        const before = { ...envMap };
        const context: ScriptContext = { request, environment: envMap, collectionVariables: collMap, iterationData: row };
        const r = await runScript(deps.runPreRequestScript, request.preRequestScript, context);
        adoptMaps(r, context, envMap, collMap);
        preResult = {
          logs: (r.logs ?? []).map((l) => maskLine(l, secrets)),
          scriptError: r.scriptError ?? null,
          executionDirective: r.executionDirective ?? null,
        };
        writeEnv(before);
        const d = r.executionDirective;
        if (d?.type === 'abort') {
          emit({
            requestId: request.id,
            request: copyRequest(request),
            response: { status: 0, statusText: 'Aborted by pre-request script', headers: {}, body: null, time: 0, size: 0 },
            preRequestScriptResult: preResult,
            iterationIndex: iteration,
            skipped: true,
            errorCategory: 'script_error',
          });
          return ended;
        }
        if (d?.type === 'skipRequest') {
          p += 1;
          continue;
        }
        if (d?.type === 'setNextRequest') {
          const at = list.findIndex((x) => x.name === d.nextRequestName);
          if (at >= 0 && jumps + 1 <= limit) {
            jumps += 1;
            p = at;
            continue;
          }
        }
      }

      const toSend: Request = { ...request, auth: resolveInheritedAuth(request, collection) };
      const sendArgs = (): SendArgs => ({ collectionVariables: collectionRows(collMap), dataVariables: row });
      let response: RunResponse | null = null;
      let attempt = 0;
      let sentEnv: Environment | null = environment;
      let sentArgs: SendArgs = sendArgs();
      for (let a = 0; a <= options.retryCount; a++) {
        if (stop.isStopped()) return ended;
        sentEnv = environmentFromMap(environment, envMap);
        sentArgs = sendArgs();
        const { response: got } = await deps.send(toSend, sentEnv, request.id, sentArgs);
        response = got;
        attempt = a;
        if (isSuccess(got.status) || a === options.retryCount) break;
        if (options.retryDelayMs > 0) await sleep(options.retryDelayMs, stop);
      }
      if (stop.isStopped()) return ended;

      const recorded = copyRequest(request);
      // Resolved from the environment and maps as sent, so it need not hold up the test script.
      const envSent = sentEnv;
      const argsSent = sentArgs;
      const resolvedUrl = Promise.resolve().then(() => deps.resolveUrl(request, envSent, argsSent));
      resolvedUrl.catch(() => undefined);

      let testResults: TestScriptResult | undefined;
      let testDirective: ScriptRunResult['executionDirective'];
      if (response && hasScript(request.testScript)) {
        const beforeEnv = { ...envMap };
        const beforeColl = { ...collMap };
        const context: ScriptContext = { request, response, environment: envMap, collectionVariables: collMap, iterationData: row };
        const r = await runScript(deps.runTestScript, request.testScript, context);
        adoptMaps(r, context, envMap, collMap);
        testResults = {
          tests: r.tests ?? [],
          logs: (r.logs ?? []).map((l) => maskLine(l, secrets)),
          scriptError: r.scriptError ?? null,
          executionDirective: r.executionDirective ?? null,
        };
        testDirective = r.executionDirective;
        writeEnv(beforeEnv);
        const changes = Object.fromEntries(changedKeys(beforeColl, collMap));
        if (Object.keys(changes).length > 0) {
          try {
            deps.writeCollectionVariables?.(changes);
          } catch {
            /* ignored: the run's map keeps the values */
          }
        }
      }

      try {
        recorded.url = await resolvedUrl;
      } catch {
        /* the URL stays as written */
      }

      const result: EngineResult = {
        requestId: request.id,
        request: recorded,
        response,
        retryCount: attempt,
        testResults,
        preRequestScriptResult: preResult,
        iterationIndex: iteration,
        errorCategory: errorCategory(response, testResults),
      };
      emit(result);

      if (testDirective?.type === 'abort') return ended;
      if (testDirective?.type === 'skipRequest') {
        p += 1;
        continue;
      }
      if (testDirective?.type === 'setNextRequest') {
        const at = list.findIndex((x) => x.name === testDirective.nextRequestName);
        if (at >= 0) {
          jumps += 1;
          if (jumps > limit) return ended;
          p = at;
          continue;
        }
      }
      if (options.stopOnFailure && !isSuccess(response?.status)) return ended;
      p += 1;
    }
  }
  return { completed: true, stoppedByUser: false };
}
