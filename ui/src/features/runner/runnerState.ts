// The runner view's memory: the runs of the history (newest first), the selection, and the bodies
// read back from the artifact store (kept here, never written into the rows).
// The runs list changes only when a run comes, goes or ends. Results arriving while a run goes are
// applied to that run's own list once per frame, with its running totals, and only the views of that
// run hear of it: the layout around them does not render again for every batch.
// A module store, not the Redux store: a long run's results arrive faster than a frame (the runner benchmark).
import { useCallback, useSyncExternalStore } from 'react';
import { isSuccess } from './engine/category';
import { runCounts, type RunCounts } from './format';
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

/** What each run's result list has been through: a version per change, totals, and who listens. */
interface RunLive {
  version: number;
  /** Raised when a result was put anywhere but at the end (rows built so far no longer hold). */
  reshaped: number;
  counts: RunCounts;
  listeners: Set<() => void>;
}
const live = new WeakMap<RunResult[], RunLive>();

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

const resultTime = (r: RunResult) => r.response?.time ?? 0;
const resultSize = (r: RunResult) => r.response?.size ?? 0;

function liveOf(results: RunResult[]): RunLive {
  let l = live.get(results);
  if (!l) {
    l = { version: 0, reshaped: 0, counts: runCounts(results), listeners: new Set() };
    live.set(results, l);
  }
  return l;
}

function add(counts: RunCounts, r: RunResult, sign: 1 | -1): RunCounts {
  const ok = isSuccess(r.response?.status) ? 1 : 0;
  return {
    passed: counts.passed + sign * ok,
    failed: counts.failed + sign * (1 - ok),
    totalTime: counts.totalTime + sign * resultTime(r),
    totalSize: counts.totalSize + sign * resultSize(r),
  };
}

/** The running totals of a run's results, kept as results arrive. */
export function runTotals(run: RunRecord): RunCounts {
  return liveOf(run.results).counts;
}

/** The version of a run's result list, raised on every change to it. */
export function resultsVersion(run: RunRecord): number {
  return liveOf(run.results).version;
}

export function resultsReshaped(run: RunRecord): number {
  return liveOf(run.results).reshaped;
}

function subscribeResults(run: RunRecord | null, fn: () => void): () => void {
  if (!run) return () => undefined;
  const l = liveOf(run.results);
  l.listeners.add(fn);
  return () => l.listeners.delete(fn);
}

/** Renders again when results of this run arrive; returns the list's version. */
export function useResultsVersion(run: RunRecord | null): number {
  const subscribe = useCallback((fn: () => void) => subscribeResults(run, fn), [run]);
  return useSyncExternalStore(subscribe, () => (run ? liveOf(run.results).version : -1));
}

/** The running totals of a run; renders again only when they change. */
export function useRunTotals(run: RunRecord): RunCounts {
  const subscribe = useCallback((fn: () => void) => subscribeResults(run, fn), [run]);
  return useSyncExternalStore(subscribe, () => liveOf(run.results).counts);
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

/** A patched run keeps its result list (the same array), so its views keep what they built. */
export function patchRun(runId: string, patch: Partial<Omit<RunRecord, 'results'>>): void {
  mapRun(runId, (r) => ({ ...r, ...patch, results: r.results }));
}

// Results arrive one by one while a run goes; they are applied together once per frame, so a fast
// run does not render the view once per request.
const queued: { runId: string; result: RunResult; replace: boolean }[] = [];
let flushScheduled = false;

/** Puts the result at its place by `indexInRun`; true when that place is the end. */
function insertSorted(results: RunResult[], result: RunResult): boolean {
  const key = result.indexInRun ?? Number.MAX_SAFE_INTEGER;
  let at = results.length;
  while (at > 0 && (results[at - 1].indexInRun ?? 0) > key) at--;
  results.splice(at, 0, result);
  return at === results.length - 1;
}

export function flushResults(): void {
  flushScheduled = false;
  if (queued.length === 0) return;
  const byRun = new Map<string, RunRecord>();
  for (const run of state.runs) byRun.set(run.id, run);
  const touched = new Set<RunLive>();
  for (const q of queued.splice(0)) {
    const run = byRun.get(q.runId);
    if (!run) continue;
    const l = liveOf(run.results);
    let atEnd = true;
    const i = q.replace ? run.results.findIndex((r) => r.id === q.result.id) : -1;
    if (i >= 0) {
      l.counts = add(l.counts, run.results[i], -1);
      run.results[i] = q.result;
      atEnd = false;
    } else atEnd = insertSorted(run.results, q.result);
    l.counts = add(l.counts, q.result, 1);
    if (!atEnd) l.reshaped++;
    l.version++;
    touched.add(l);
  }
  for (const l of touched) for (const fn of [...l.listeners]) fn();
}

// At most this often while results pour in: every repaint of the window is costly on a busy machine,
// and a list that moves four times a second reads as live.
export const RESULT_PAINT_INTERVAL_MS = 250;
let lastFlush = 0;

function schedule(): void {
  if (flushScheduled) return;
  flushScheduled = true;
  const raf = (globalThis as { requestAnimationFrame?: (fn: () => void) => number }).requestAnimationFrame;
  const wait = Math.max(0, lastFlush + RESULT_PAINT_INTERVAL_MS - performance.now());
  const atFrame = () => {
    // A hidden page gets no frames; the timer keeps results coming then.
    const timer = setTimeout(flush, 100);
    function flush() {
      clearTimeout(timer);
      lastFlush = performance.now();
      flushResults();
    }
    if (raf) raf(flush);
  };
  if (wait > 0) setTimeout(atFrame, wait);
  else atFrame();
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
