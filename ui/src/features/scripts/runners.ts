// The two script runners the send path and the collection runner call, over the sandbox frame.
import type { ScriptContext, ScriptResult } from '../../workers/script-runtime/types';
import { FrameLauncher } from './frameLauncher';
import type { ScriptLauncher } from './launcher';
import { bundleFor, runScript } from './runner';
import type { WorkerBundle } from '../../workers/script-runtime/types';
import { writeBackTestScriptVariables } from './writeBack';
import type { Request } from '../../model/types';

let launcher: ScriptLauncher | null = null;
const sandbox = (): ScriptLauncher => (launcher ??= new FrameLauncher());

/** Runs a pre-request script in a fresh worker; resolves, never rejects. */
export function runPreRequestScript(script: string, context: ScriptContext): Promise<ScriptResult> {
  return runScript('preRequest', script, context, { launcher: sandbox() });
}

/** Runs a test script in a fresh worker; resolves, never rejects. */
export function runTestScript(script: string, context: ScriptContext): Promise<ScriptResult> {
  return runScript('testScript', script, context, { launcher: sandbox() });
}

/**
 * Starts the sandbox and a worker of each kind (or of one) ahead of the first run; `depth` keeps
 * that many fresh workers ready from now on (each still serves one run only).
 */
export function prestartScriptWorkers(kind?: 'preRequest' | 'testScript', depth?: number): void {
  sandbox().prestart?.(kind, depth);
}

/**
 * Before a collection run: keeps `depth` fresh workers ready of each bundle that the requests'
 * scripts will start (each worker still serves one run only).
 */
export function prestartScriptWorkersFor(requests: readonly { preRequestScript?: string; testScript?: string }[], depth: number): void {
  const bundles = new Set<WorkerBundle>();
  for (const r of requests) {
    if (r.preRequestScript?.trim()) bundles.add(bundleFor('preRequest', r.preRequestScript));
    if (r.testScript?.trim()) bundles.add(bundleFor('testScript', r.testScript));
  }
  for (const bundle of bundles) sandbox().prestart?.(bundle, depth);
}

/**
 * The test step of a single send: runs the request's test script against the response; what the
 * script wrote to `environment` and `collectionVariables` goes to the active environment and the
 * request's collection.
 */
export async function runTestScriptForSend(input: {
  request: Request;
  response: ScriptContext['response'];
  environment: Record<string, string>;
  collectionVariables: Record<string, string>;
}): Promise<ScriptResult> {
  const environment: Record<string, unknown> = { ...input.environment };
  const collectionVariables: Record<string, unknown> = { ...input.collectionVariables };
  const result = await runTestScript(input.request.testScript ?? '', {
    request: input.request,
    response: input.response,
    environment,
    collectionVariables,
  });
  writeBackTestScriptVariables(input.request.id, { environment: input.environment, collectionVariables: input.collectionVariables }, { environment, collectionVariables });
  // The response keeps what its view shows; the maps (secrets among them) went to their stores.
  const { environment: _e, collectionVariables: _c, ...shown } = result;
  return shown;
}
