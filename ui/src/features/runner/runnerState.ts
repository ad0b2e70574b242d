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

// Results arrive one by one while a run goes; they are applied together once per frame, so a fast
// run does not render the view once per request.
const queued: { runId: string; result: RunResult; replace: boolean }[] = [];
let flushScheduled = false;

function insertSorted(results: RunResult[], result: RunResult): void {
  const key = result.indexInRun ?? Number.MAX_SAFE_INTEGER;
  let at = results.length;
  while (at > 0 && (results[at - 1].indexInRun ?? 0) > key) at--;
  results.splice(at, 0, result);
}

export function flushResults(): void {
  flushScheduled = false;
  if (queued.length === 0) return;
  const byRun = new Map<string, typeof queued>();
  for (const q of queued.splice(0)) {
    const list = byRun.get(q.runId) ?? [];
    list.push(q);
    byRun.set(q.runId, list);
  }
  const runs = state.runs.map((run) => {
    const list = byRun.get(run.id);
    if (!list) return run;
    const results = run.results.slice();
    for (const q of list) {
      if (q.replace) {
        const i = results.findIndex((r) => r.id === q.result.id);
        if (i >= 0) results[i] = q.result;
        else insertSorted(results, q.result);
      } else insertSorted(results, q.result);
    }
    return { ...run, results };
  });
  setRunnerState({ runs });
}

function schedule(): void {
  if (flushScheduled) return;
  flushScheduled = true;
  const raf = (globalThis as { requestAnimationFrame?: (fn: () => void) => number }).requestAnimationFrame;
  // A hidden page gets no frames; the timer keeps results coming then.
  const timer = setTimeout(flushResults, 100);
  if (raf)
    raf(() => {
      clearTimeout(timer);
      flushResults();
    });
}

/** A stored result joins its run at its place by `indexInRun` (they may come back out of order). */
export function appendResult(runId: string, result: RunResult): void {
  queued.push({ runId, result, replace: false });
  schedule();
}

export function replaceResult(runId: string, result: RunResult): void {
  queued.push({ runId, result, replace: true });
  schedule();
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
  queued.length = 0;
  state = { runs: [], selectedRunId: null, selectedResultId: null, running: false, loaded: false, bodyVersion: 0 };
  for (const l of [...listeners]) l();
}
