import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { emptyRunnerDatabase } from './runStore/runStore.test-support';
import { addResult, db, getResultsInRange } from './runStore/runStore';
import { loadStoredRuns, startRun, wholeRun } from './runController';
import { buildRunSequence } from './engine/sequence';
import type { Collection, Request } from '../../model/types';
import {
  PAGES_KEPT,
  RESULTS_KEPT,
  RESULTS_PAGE,
  allInMemory,
  appendResult,
  flushResults,
  getRunnerState,
  iterationStarts,
  keepNewest,
  prependRun,
  resetRunnerState,
  resultAt,
  resultCount,
  runFromTotals,
  runTotals,
  totalsOf,
} from './runnerState';
import { rowAt, rowCount } from './resultRows';
import type { ResultRow, RunResult } from './types';
import { runRecord } from './runner.test-support';

const run = runRecord;

const result = (i: number, iteration = 0): RunResult => ({
  requestId: `r${i % 3}`,
  id: `run-1-r${i % 3}-5-${i}`,
  indexInRun: i,
  iterationIndex: iteration,
  request: { id: `r${i % 3}`, name: `Req ${i}`, method: 'GET', url: `http://h/${i}` },
  response: { status: i % 10 === 0 ? 500 : 200, statusText: 'OK', headers: {}, body: null, time: 2, size: 10 },
  summary: true,
});

const row = (runId: string, i: number): ResultRow => ({
  id: `${runId}-r${i % 3}-5-${i}`,
  runId,
  requestId: `r${i % 3}`,
  indexInRun: i,
  request: { id: `r${i % 3}`, name: `Req ${i}`, method: 'GET', url: `http://h/${i}`, params: [], headers: [] } as unknown as ResultRow['request'],
  response: { status: 200, statusText: 'OK', timeMs: 2, size: 10, headers: { 'content-type': 'text/plain' }, body: `body ${i}` },
});

const until = async (fn: () => boolean) => {
  for (let k = 0; k < 200 && !fn(); k++) await new Promise((r) => setTimeout(r, 5));
  expect(fn()).toBe(true);
};

beforeEach(async () => {
  await emptyRunnerDatabase();
  resetRunnerState();
});

describe('a long run keeps only its newest results in memory', () => {
  it('2,500 results: at most the kept number in memory, every one counted and reachable by position', async () => {
    const n = 2500;
    await db.results.bulkPut(Array.from({ length: n }, (_, i) => row('run-1', i)));
    const r = run();
    prependRun(r);
    for (let b = 0; b < n / 100; b++) {
      for (let k = 0; k < 100; k++) appendResult('run-1', result(b * 100 + k));
      flushResults();
      expect(r.results.length).toBeLessThanOrEqual(RESULTS_KEPT);
    }
    expect(r.results.length).toBe(RESULTS_KEPT);
    expect(r.results[0].indexInRun).toBe(n - RESULTS_KEPT);
    expect(resultCount(r)).toBe(n);
    expect(runTotals(r)).toEqual({ passed: 2250, failed: 250, totalTime: 2 * n, totalSize: 10 * n });
    expect(allInMemory(r)).toBe(false);
    // In memory: at once. Older: read back with their page, in summary.
    expect(resultAt(r, n - 1)?.indexInRun).toBe(n - 1);
    expect(resultAt(r, 5)).toBeNull();
    await until(() => resultAt(r, 5) !== null);
    const old = resultAt(r, 5)!;
    expect(old).toMatchObject({ id: 'run-1-r2-5-5', indexInRun: 5, summary: true, request: { name: 'Req 5' } });
    expect(old.response?.body).toBeNull();
    expect(resultAt(r, RESULTS_PAGE - 1)?.indexInRun).toBe(RESULTS_PAGE - 1);
  });

  it('only so many pages of older results are kept', async () => {
    const n = RESULTS_KEPT + RESULTS_PAGE * (PAGES_KEPT + 2);
    await db.results.bulkPut(Array.from({ length: n }, (_, i) => row('run-1', i)));
    const r = run();
    prependRun(r);
    for (let i = 0; i < n; i++) appendResult('run-1', result(i));
    flushResults();
    for (let p = 0; p < PAGES_KEPT + 2; p++) resultAt(r, p * RESULTS_PAGE);
    await until(() => resultAt(r, (PAGES_KEPT + 1) * RESULTS_PAGE) !== null);
    // The first page has been dropped again: it is read anew.
    expect(resultAt(r, 0)).toBeNull();
    await until(() => resultAt(r, 0) !== null);
  });

  it('results put out of order keep the whole list in memory (they cannot be found by position)', () => {
    const r = run();
    prependRun(r);
    for (let i = RESULTS_KEPT + 10; i >= 0; i--) appendResult('run-1', result(i));
    flushResults();
    expect(r.results.length).toBe(RESULTS_KEPT + 11);
    expect(allInMemory(r)).toBe(true);
  });

  it('iteration starts are kept by position, and the rows of the list follow from them', () => {
    const r = run({ iterationCount: 3 });
    prependRun(r);
    for (let i = 0; i < 3 * 700; i++) appendResult('run-1', result(i, Math.floor(i / 700)));
    flushResults();
    expect(iterationStarts(r)).toEqual([
      { position: 0, iteration: 0 },
      { position: 700, iteration: 1 },
      { position: 1400, iteration: 2 },
    ]);
    const starts = iterationStarts(r);
    expect(rowCount(2100, starts, true)).toBe(2103);
    expect(rowAt(0, starts, true)).toEqual({ kind: 'group', iteration: 0 });
    expect(rowAt(1, starts, true)).toEqual({ kind: 'result', position: 0 });
    expect(rowAt(700, starts, true)).toEqual({ kind: 'result', position: 699 });
    expect(rowAt(701, starts, true)).toEqual({ kind: 'group', iteration: 1 });
    expect(rowAt(702, starts, true)).toEqual({ kind: 'result', position: 700 });
    expect(rowAt(2102, starts, true)).toEqual({ kind: 'result', position: 2099 });
    expect(rowAt(5, starts, false)).toEqual({ kind: 'result', position: 5 });
  });

  it('a finished run stored with its totals is shown from them, with nothing in memory', async () => {
    const r = run();
    prependRun(r);
    for (let i = 0; i < 1500; i++) appendResult('run-1', result(i));
    flushResults();
    const totals = totalsOf(r);
    expect(totals).toMatchObject({ count: 1500, passed: 1350, failed: 150, dense: true });
    resetRunnerState();
    const back = runFromTotals(run({ status: 'completed' }), totals);
    expect(back.results).toEqual([]);
    expect(resultCount(back)).toBe(1500);
    expect(runTotals(back)).toEqual({ passed: 1350, failed: 150, totalTime: 3000, totalSize: 15000 });
  });

  it('a run read back whole keeps only its newest results', () => {
    const r = keepNewest(run({ results: Array.from({ length: 1200 }, (_, i) => result(i)) }));
    expect(r.results.length).toBe(RESULTS_KEPT);
    expect(resultCount(r)).toBe(1200);
    expect(runTotals(r).failed).toBe(120);
  });

  it('the store reads a range of one run, in order, among the rows of other runs', async () => {
    for (let i = 0; i < 30; i++) {
      await addResult(row('run-1', i));
      await addResult(row('run-10', i));
    }
    const rows = await getResultsInRange('run-1', 10, 20);
    expect(rows.map((x) => [x.runId, x.indexInRun])).toEqual([...Array(10).keys()].map((k) => ['run-1', 10 + k]));
  });
});

describe('a run longer than what memory keeps, from the Run button to the history read again', () => {
  it('reports get every result; the history read again shows it from its totals', async () => {
    const req = (id: string): Request => ({ id, name: id, method: 'GET', url: `http://h/${id}`, params: [], headers: [], body: { type: 'none' } as Request['body'] });
    const many: Collection = { id: 'c', name: 'Many', workspaceId: 'w', requests: Array.from({ length: RESULTS_KEPT + 150 }, (_, i) => req(`q${i}`)), folders: [] };
    const done = await startRun({
      collectionId: 'c',
      collections: [many],
      environment: null,
      sequence: buildRunSequence(many),
      settings: { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false },
      dataRows: [],
      dataFileInfo: null,
      artifacts: { bridge: null, isArtifactInUse: () => false },
      deps: () => ({
        send: async () => ({ response: { status: 200, statusText: 'OK', headers: {}, body: 'ok', time: 1, size: 2 } }),
        resolveUrl: (r) => r.url,
      }),
    });
    expect(done?.results.length).toBe(RESULTS_KEPT);
    expect(resultCount(done!)).toBe(RESULTS_KEPT + 150);
    const whole = await wholeRun(done!);
    expect(whole.results.map((x) => x.indexInRun)).toEqual([...Array(RESULTS_KEPT + 150).keys()]);
    expect(whole.status).toBe('completed');
    expect((await db.runs.get(done!.id))?.totals).toMatchObject({ count: RESULTS_KEPT + 150, passed: RESULTS_KEPT + 150, failed: 0 });
    resetRunnerState();
    await loadStoredRuns();
    const back = getRunnerState().runs[0];
    expect(back.results).toEqual([]);
    expect(resultCount(back)).toBe(RESULTS_KEPT + 150);
    expect(runTotals(back)).toEqual({ passed: RESULTS_KEPT + 150, failed: 0, totalTime: RESULTS_KEPT + 150, totalSize: 2 * (RESULTS_KEPT + 150) });
    await until(() => resultAt(back, 3) !== null);
    expect(resultAt(back, 3)?.requestId).toBe('q3');
  }, 30_000);
});
