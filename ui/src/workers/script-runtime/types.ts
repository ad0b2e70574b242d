// What a script run takes and gives back. Shared by the workers, the page-side runners and tests.

export type ScriptKind = 'preRequest' | 'testScript';

/**
 * The worker bundles: one per kind, and the test worker with JSON-schema support, which is started
 * only for scripts that name the check (or that turn out to call it).
 */
export type WorkerBundle = ScriptKind | 'testScriptSchema';
export const WORKER_BUNDLES: readonly WorkerBundle[] = ['preRequest', 'testScript', 'testScriptSchema'];

/** The everyday test worker's request, sent on its port, to run the script in a schema worker instead. */
export const SCHEMA_HANDOVER = { handover: 'testScriptSchema' } as const;

export type ExecutionDirective =
  | { type: 'setNextRequest'; nextRequestName: string }
  | { type: 'skipRequest' }
  | { type: 'abort' };

export interface TestOutcome {
  name: string;
  passed: boolean;
  error?: string;
}

/** The response a test script sees: the normalised response of the send path. */
export interface ScriptResponse {
  status: number;
  statusText?: string;
  headers?: Record<string, string | string[]>;
  body?: unknown;
  time?: number;
  [extra: string]: unknown;
}

export interface ScriptContext {
  request?: unknown;
  environment: Record<string, unknown>;
  collectionVariables: Record<string, unknown>;
  iterationData?: Record<string, unknown> | null;
  response?: ScriptResponse;
}

export interface ScriptResult {
  /** Test scripts only. */
  tests?: TestOutcome[];
  logs: string[];
  scriptError?: string;
  executionDirective?: ExecutionDirective;
  environment?: Record<string, unknown>;
  collectionVariables?: Record<string, unknown>;
}

/** Message to a worker over its private port. */
export interface RunMessage {
  script: string;
  context: ScriptContext;
}

export const messageOf = (err: unknown): string => {
  try {
    if (err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string')
      return (err as { message: string }).message;
    return String(err);
  } catch {
    return 'Unknown error';
  }
};
