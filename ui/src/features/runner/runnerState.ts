// The runner view's memory: the runs of the history (newest first), the selection, and the bodies
// read back from the artifact store (kept here, never written into the rows).
import { useSyncExternalStore } from 'react';
import type { RunRecord, RunResult } from './types';

export interface RunnerState {
  runs: RunRecord[];
  selectedRunId: string | null;
  selectedResultId: string | null;
  running: boolean;
  loaded: boolean;
  /** Raised whenever a body read from the artifact store lands in memory. */
  bodyVersion: number;
}

export const HISTORY_LIMIT = 200;

let state: RunnerState = { runs: [], selectedRunId: null, selectedResultId: null, running: false, loaded: false, bodyVersion: 0 };
const listeners = new Set<() => void>();
const bodies = new Map<string, unknown>();

export function getRunnerState(): RunnerState {
  return state;
}

export function setRunnerState(patch: Partial<RunnerState>): void {
  state = { ...state, ...patch };
  for (const l of [...listeners]) l();
}

export function subscribeRunner(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

export function useRunner<T>(select: (s: RunnerState) => T): T {
  return useSyncExternalStore(subscribeRunner, () => select(state));
}

function mapRun(runId: string, fn: (run: RunRecord) => RunRecord): void {
  const i = state.runs.findIndex((r) => r.id === runId);
  if (i < 0) return;
  const runs = state.runs.slice();
  runs[i] = fn(runs[i]);
  setRunnerState({ runs });
}

export function prependRun(run: RunRecord): void {
  setRunnerState({ runs: [run, ...state.runs.filter((r) => r.id !== run.id)].slice(0, HISTORY_LIMIT), selectedRunId: run.id, selectedResultId: null });
}

export function patchRun(runId: string, patch: Partial<RunRecord>): void {
  mapRun(runId, (r) => ({ ...r, ...patch }));
}

/** A stored result joins its run at its place by `indexInRun` (they may come back out of order). */
export function appendResult(runId: string, result: RunResult): void {
  mapRun(runId, (run) => {
    const results = run.results.slice();
    const key = result.indexInRun ?? Number.MAX_SAFE_INTEGER;
    let at = results.length;
    while (at > 0 && (results[at - 1].indexInRun ?? 0) > key) at--;
    results.splice(at, 0, result);
    return { ...run, results };
  });
}

export function replaceResult(runId: string, result: RunResult): void {
  mapRun(runId, (run) => ({ ...run, results: run.results.map((r) => (r.id === result.id ? result : r)) }));
}

/** A body read from the artifact store, for every result that references it. */
export function cacheArtifactBody(artifactId: string, body: unknown): void {
  bodies.set(artifactId, body);
  setRunnerState({ bodyVersion: state.bodyVersion + 1 });
}

export function cachedArtifactBody(artifactId: string): { body: unknown } | null {
  return bodies.has(artifactId) ? { body: bodies.get(artifactId) } : null;
}

/** Tests start from an empty view. */
export function resetRunnerState(): void {
  bodies.clear();
  state = { runs: [], selectedRunId: null, selectedResultId: null, running: false, loaded: false, bodyVersion: 0 };
  for (const l of [...listeners]) l();
}
