import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { emptyRunnerDatabase } from './runStore/runStore.test-support';
import type { Collection, Request } from '../../model/types';
import { subscribeToasts } from '../../components/toast';
import { buildRunSequence } from './engine/sequence';
import type { EngineDeps } from './engine/engine';
import { db, getRun } from './runStore/runStore';
import { loadStoredRuns, startRun, stopRun } from './runController';
import { getRunnerState, resetRunnerState, runTotals } from './runnerState';

const req = (id: string): Request => ({ id, name: id, method: 'GET', url: `http://h/${id}`, params: [], headers: [], body: { type: 'none' } as Request['body'] });
const collection: Collection = { id: 'c', name: 'Shop', workspaceId: 'w', requests: [req('a'), req('b')], folders: [] };

function deps(onSend?: () => void): EngineDeps {
  return {
    send: async () => {
      onSend?.();
      return { response: { status: 200, statusText: 'OK', headers: {}, body: 'ok', time: 2, size: 2 } };
    },
    resolveUrl: (r) => r.url,
  };
}

const settings = { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false };
let toasts: string[] = [];
let off: () => void;
beforeEach(async () => {
  await emptyRunnerDatabase();
  resetRunnerState();
  toasts = [];
  off = subscribeToasts((t) => toasts.push(`${t.kind}: ${t.text}`));
});
afterEach(() => off());

const input = (over: Partial<Parameters<typeof startRun>[0]> = {}) => ({
  collectionId: 'c',
  collections: [collection],
  environment: null,
  sequence: buildRunSequence(collection),
  settings,
  dataRows: [],
  dataFileInfo: null,
  artifacts: { bridge: null, isArtifactInUse: () => false },
  deps: () => deps(),
  ...over,
});

describe('starting runs from the view', () => {
  it.each([
    ['no collection', { collectionId: null }, 'error: Please select a collection to run.'],
    ['a collection that is gone', { collectionId: 'zz' }, 'error: Selected collection not found.'],
    ['nothing enabled', { sequence: buildRunSequence(collection).map((i) => ({ ...i, enabled: false })) }, 'error: Please select at least one request to run.'],
  ])('%s: a notice and nothing else', async (_n, over, toast) => {
    expect(await startRun(input(over))).toBeNull();
    expect(toasts).toEqual([toast]);
    expect(getRunnerState().runs).toEqual([]);
    expect(await db.runs.count()).toBe(0);
  });

  it('a finished run: notices, the run first and selected, results read back from the store', async () => {
    const run = await startRun(input());
    expect(toasts).toEqual(['info: Running 2 request(s) from: Shop', 'success: Finished running collection: Shop']);
    expect(run?.status).toBe('completed');
    expect(getRunnerState().selectedRunId).toBe(run?.id);
    expect(run?.results.map((r) => [r.requestId, r.indexInRun])).toEqual([
      ['a', 0],
      ['b', 1],
    ]);
    expect(run?.results.every((r) => typeof r.id === 'string')).toBe(true);
    const stored = await getRun(run!.id);
    expect(stored?.status).toBe('completed');
    expect(stored?.environmentName).toBe('No Environment');
  });

  it('Stop ends the run at the next check and it reads back as stopped', async () => {
    const run = await startRun(input({ deps: () => deps(() => stopRun()) }));
    expect(toasts).toEqual(['info: Running 2 request(s) from: Shop', 'info: Stopping collection run...', 'info: Collection run stopped: Shop']);
    expect(run?.status).toBe('stopped');
    expect(run?.results).toEqual([]);
    resetRunnerState();
    await loadStoredRuns();
    expect(getRunnerState().runs.map((r) => r.status)).toEqual(['stopped']);
  });

  it('an engine exception is reported and the run marked completed', async () => {
    const run = await startRun(
      input({
        deps: () => ({ ...deps(), resolveUrl: () => '', send: () => Promise.reject(new Error('boom')) }),
      }),
    );
    expect(toasts.at(-1)).toBe('error: Failed to run collection: Shop');
    expect(run?.status).toBe('completed');
  });

  it('Stop in the middle of a long run: what was recorded is stored, shown and counted, nothing after', async () => {
    const many: Collection = { ...collection, requests: Array.from({ length: 200 }, (_, i) => req(`q${i}`)) };
    let sends = 0;
    const run = await startRun(
      input({
        collections: [many],
        sequence: buildRunSequence(many),
        deps: () =>
          deps(() => {
            if (++sends === 120) stopRun();
          }),
      }),
    );
    expect(run?.status).toBe('stopped');
    // The send that saw Stop still ends, but the run ends at the next check: 119 results.
    const stored = await getRun(run!.id);
    expect(stored?.results).toHaveLength(119);
    expect(run?.results.map((r) => r.id)).toEqual(stored?.results.map((r) => r.id));
    expect(runTotals(run!)).toEqual({ passed: 119, failed: 0, totalTime: 238, totalSize: 238 });
    // The view keeps summaries; the store keeps the whole request.
    expect(run?.results[0].summary).toBe(true);
    expect(stored?.results[0].request).toEqual(req('q0'));
  });

  it('identical requests sent within one millisecond are all kept, in order', async () => {
    const same: Collection = { ...collection, requests: [req('a')] };
    const rows = Array.from({ length: 30 }, () => ({}));
    const now = Date.now;
    Date.now = () => 1_700_000_000_000;
    try {
      const run = await startRun(input({ collections: [same], sequence: buildRunSequence(same), dataRows: rows }));
      expect(run?.results.map((r) => r.indexInRun)).toEqual([...Array(30).keys()]);
      expect(new Set(run?.results.map((r) => r.id)).size).toBe(30);
      expect(await db.results.count()).toBe(30);
      expect(run?.results.map((r) => r.iterationIndex)).toEqual([...Array(30).keys()]);
    } finally {
      Date.now = now;
    }
  });
});
