// The runner view's memory: the runs of the history (newest first), the selection, and the bodies
// read back from the artifact store (kept here, never written into the rows).
// The runs list changes only when a run comes, goes or ends. Results arriving while a run goes are
// applied to that run's own list once per frame, with its running totals, and only the views of that
// run hear of it: the layout around them does not render again for every batch.
// A run keeps at most RESULTS_KEPT results in memory, its newest; older ones are read back from the run
// store a page at a time when the list shows them, so the page's memory follows what is shown, not
// how many results a run had.
// A module store, not the Redux store: a long run's results arrive faster than a frame (the runner benchmark).
import { useCallback, useSyncExternalStore } from 'react';
import { isSuccess } from './engine/category';
import { runCounts, type RunCounts } from './format';
import { getResultsInRange, mapResultRowToRunResult } from './runStore/runStore';
import { summarizeResult } from './resultSummary';
import { noteIteration, type IterationStart } from './resultRows';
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

/** The newest results of a run kept in memory; the rest stay in the run store only. */
export const RESULTS_KEPT = 1000;
/** Older results are read back this many at a time, and this many pages are kept. */
export const RESULTS_PAGE = 100;
export const PAGES_KEPT = 8;

/** What each run's result list has been through: a version per change, totals, and who listens. */
interface RunLive {
  version: number;
  /** Raised when a result was put anywhere but at the end (rows built so far no longer hold). */
  reshaped: number;
  counts: RunCounts;
  listeners: Set<() => void>;
  /** Results of the run, those in memory and those left in the store. */
  total: number;
  /** Run position of the first result in memory (the ones before it are in the store only). */
  offset: number;
  starts: IterationStart[];
  /**
   * Each result's `indexInRun` is its position, so a position can be read back from the store. Only
   * such a list lets results go from memory.
   */
  dense: boolean;
}
const live = new WeakMap<RunResult[], RunLive>();

/** What a run stored with its totals says about its results, so none need to be read to show it. */
export interface StoredTotals extends RunCounts {
  count: number;
  starts: IterationStart[];
  dense: boolean;
}

function startsOf(results: RunResult[], from = 0): IterationStart[] {
  const starts: IterationStart[] = [];
  results.forEach((r, i) => noteIteration(starts, from + i, r.iterationIndex ?? 0));
  return starts;
}

const isDense = (results: RunResult[]) => results.every((r, i) => r.indexInRun === i);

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
    l = { version: 0, reshaped: 0, counts: runCounts(results), listeners: new Set(), total: results.length, offset: 0, starts: startsOf(results), dense: isDense(results) };
    live.set(results, l);
  }
  return l;
}

/** Drops the oldest results beyond what is kept, when they can be read back by position. */
function trim(results: RunResult[], l: RunLive): void {
  const extra = results.length - RESULTS_KEPT;
  if (extra <= 0 || !l.dense) return;
  results.splice(0, extra);
  l.offset += extra;
}

/** A run read back from the store: only its newest results stay, the others are read when shown. */
export function keepNewest(run: RunRecord): RunRecord {
  trim(run.results, liveOf(run.results));
  return run;
}

/** A stored run known by its totals: none of its results are in memory until the list shows them. */
export function runFromTotals(run: RunRecord, totals: StoredTotals): RunRecord {
  const results: RunResult[] = [];
  const { count, starts, dense, ...counts } = totals;
  live.set(results, { version: 0, reshaped: 0, counts, listeners: new Set(), total: count, offset: count, starts: starts.slice(), dense });
  return { ...run, results };
}

/** The totals to store with a finished run. */
export function totalsOf(run: RunRecord): StoredTotals {
  const l = liveOf(run.results);
  return { ...l.counts, count: l.total, starts: l.starts.slice(), dense: l.dense };
}

/** The number of results of a run, those in memory and those in the store only. */
export function resultCount(run: RunRecord): number {
  return liveOf(run.results).total;
}

export function iterationStarts(run: RunRecord): readonly IterationStart[] {
  return liveOf(run.results).starts;
}

/** Whether every result of the run is in memory (a report can then be made from it as it is). */
export function allInMemory(run: RunRecord): boolean {
  const l = liveOf(run.results);
  return l.offset === 0 && l.total === run.results.length;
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
  const touched = new Map<RunLive, RunResult[]>();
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
    } else if (q.replace && l.offset > 0 && (q.result.indexInRun ?? Number.MAX_SAFE_INTEGER) < l.offset) {
      // Already out of memory: only its body reference changed (status, time and size stay), so the
      // counts hold; a page read before holds the old one.
      dropPageOf(q.runId, q.result.indexInRun!);
      l.version++;
      touched.set(l, run.results);
      continue;
    } else {
      if (q.result.indexInRun !== l.total) l.dense = false;
      atEnd = insertSorted(run.results, q.result);
      l.total++;
      if (atEnd) noteIteration(l.starts, l.offset + run.results.length - 1, q.result.iterationIndex ?? 0);
    }
    l.counts = add(l.counts, q.result, 1);
    if (!atEnd) {
      l.reshaped++;
      l.starts = [...l.starts.filter((s) => s.position < l.offset), ...startsOf(run.results, l.offset)];
    }
    l.version++;
    touched.set(l, run.results);
  }
  for (const [l, results] of touched) trim(results, l);
  for (const l of touched.keys()) for (const fn of [...l.listeners]) fn();
}

// Pages of older results read back from the store, the most recently used last.
interface Page {
  runId: string;
  results: RunResult[] | null;
}
const pages = new Map<string, Page>();
const pageKey = (runId: string, page: number) => `${runId}:${page}`;

function dropPageOf(runId: string, position: number): void {
  pages.delete(pageKey(runId, Math.floor(position / RESULTS_PAGE)));
}

function notifyRun(runId: string): void {
  const run = state.runs.find((r) => r.id === runId);
  if (!run) return;
  const l = liveOf(run.results);
  l.version++;
  for (const fn of [...l.listeners]) fn();
}

async function readPage(runId: string, page: number, entry: Page): Promise<void> {
  try {
    const rows = await getResultsInRange(runId, page * RESULTS_PAGE, (page + 1) * RESULTS_PAGE);
    entry.results = rows.map((row) => summarizeResult(mapResultRowToRunResult(row)));
  } catch (err) {
    console.error('Failed to read stored results', err);
    entry.results = [];
  }
  if (pages.get(pageKey(runId, page)) === entry) notifyRun(runId);
}

/**
 * The result at a position of the run: from memory, from a page read before, or null while its page
 * is read from the store (the run's views hear when it arrives).
 */
export function resultAt(run: RunRecord, position: number): RunResult | null {
  const l = liveOf(run.results);
  if (position >= l.offset) return run.results[position - l.offset] ?? null;
  const page = Math.floor(position / RESULTS_PAGE);
  const key = pageKey(run.id, page);
  let entry = pages.get(key);
  if (entry) {
    pages.delete(key);
    pages.set(key, entry);
  } else {
    entry = { runId: run.id, results: null };
    pages.set(key, entry);
    while (pages.size > PAGES_KEPT) pages.delete(pages.keys().next().value!);
    void readPage(run.id, page, entry);
  }
  if (!entry.results) return null;
  return entry.results.find((r) => r.indexInRun === position) ?? null;
}

/** A result of the run by its key, among those in memory and the pages read. */
export function findShownResult(run: RunRecord, key: string, keyOf: (r: RunResult, i: number) => string): RunResult | null {
  const l = liveOf(run.results);
  const i = run.results.findIndex((r, k) => keyOf(r, l.offset + k) === key);
  if (i >= 0) return run.results[i];
  for (const entry of pages.values()) {
    if (entry.runId !== run.id || !entry.results) continue;
    const found = entry.results.find((r) => keyOf(r, r.indexInRun ?? -1) === key);
    if (found) return found;
  }
  return null;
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
  pages.clear();
  queued.length = 0;
  state = { runs: [], selectedRunId: null, selectedResultId: null, running: false, loaded: false, bodyVersion: 0 };
  for (const l of [...listeners]) l();
}
