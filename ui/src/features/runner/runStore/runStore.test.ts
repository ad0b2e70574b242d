import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { emptyRunnerDatabase } from './runStore.test-support';
import type { Request } from '../../../model/types';
import type { ResultRow, RunResult, RunRow } from '../types';
import {
  BODY_INLINE_THRESHOLD,
  addResult,
  addRun,
  db,
  deleteRun,
  getRun,
  getRuns,
  mapResultRowToRunResult,
  reconcileArtifactsWithDisk,
  runRecordFromRow,
  upsertArtifact,
  updateResultWithArtifact,
  type ArtifactRelease,
} from './runStore';
import { createRecorder } from './recorder';

const request: Request = { id: 'q', name: 'Q', method: 'GET', url: 'http://h/q', params: [], headers: [], body: { type: 'none' } as Request['body'] };

function runRow(id: string, timestamp: number): RunRow {
  return { id, collectionName: 'C', environmentName: 'No Environment', timestamp, config: { delayMs: 0, retryCount: 1, retryDelayMs: 500, stopOnFailure: true }, iterationCount: 1 };
}

function result(body: unknown, extra: Partial<RunResult> = {}): RunResult {
  return {
    requestId: 'q',
    request,
    response: { status: 200, statusText: 'OK', headers: { 'content-type': 'text/plain' }, body, time: 3, size: 4 },
    retryCount: 0,
    iterationIndex: 0,
    errorCategory: 'none',
    ...extra,
  };
}

/** A fake native artifact store: content-addressed by the text written. */
function fakeStore() {
  const files = new Map<string, string>();
  const sessions = new Map<string, string>();
  const deleted: string[][] = [];
  let n = 0;
  const api = {
    artifactCreate: vi.fn(async () => {
      const token = `t${++n}`;
      sessions.set(token, '');
      return { ok: true, token };
    }),
    artifactWriteChunk: vi.fn(async (token: string, chunk: string) => {
      sessions.set(token, sessions.get(token)! + atob(chunk));
      return { ok: true };
    }),
    artifactFinish: vi.fn(async (token: string) => {
      const content = sessions.get(token)!;
      sessions.delete(token);
      const id = (content.length.toString(16) + content.slice(0, 8).replace(/[^a-f0-9]/g, 'a')).padEnd(64, '0');
      files.set(id, content);
      return { ok: true, artifactId: id, size: content.length };
    }),
    artifactDelete: vi.fn(async (ids: string[]) => {
      deleted.push(ids);
      for (const id of ids) files.delete(id);
      return { ok: true };
    }),
  };
  return { api, files, deleted };
}

let store: ReturnType<typeof fakeStore>;
let release: ArtifactRelease;
beforeEach(async () => {
  await emptyRunnerDatabase();
  store = fakeStore();
  release = { bridge: store.api, isArtifactInUse: () => false };
});

async function record(runId: string, results: RunResult[]) {
  const stored: RunResult[] = [];
  const updated: RunResult[] = [];
  const rec = createRecorder({
    artifacts: () => store.api,
    onStored: (_r, x) => stored.push(x),
    onUpdated: (_r, x) => updated.push(x),
    now: () => 1000,
  });
  for (const r of results) void rec.record(runId, r);
  await rec.settled();
  return { stored, updated };
}

describe('database', () => {
  it('is named and shaped as the runner expects', () => {
    expect(db.name).toBe('PellanRunner_DB');
    expect(db.tables.map((t) => [t.name, t.schema.primKey.src, t.schema.indexes.map((i) => i.src)])).toEqual([
      ['runs', 'id', ['timestamp', 'collectionName', 'environmentName']],
      ['results', 'id', ['runId', 'requestId', 'indexInRun', 'request', 'response']],
      ['artifacts', 'artifactId', ['createdAt', 'refCount']],
    ]);
  });
  it('lists runs newest first with limit and offset, and reads options back from the configuration', async () => {
    for (const [id, t] of [['a', 1], ['b', 3], ['c', 2]] as const) await addRun(runRow(id, t));
    expect((await getRuns()).map((r) => r.id)).toEqual(['b', 'c', 'a']);
    expect((await getRuns(1, 1)).map((r) => r.id)).toEqual(['c']);
    const back = runRecordFromRow((await getRun('a'))!);
    expect(back.timestamp).toEqual(new Date(1));
    expect(back.options).toEqual({ delayMs: 0, retryCount: 1, retryDelayMs: 500, stopOnFailure: true });
    expect(back.status).toBe('completed');
    expect(await getRun('nope')).toBeNull();
  });
});

describe('recording', () => {
  it('results in the same millisecond are all kept, in the order they came', async () => {
    await addRun(runRow('r', 1));
    const { stored } = await record('r', [result('1'), result('2'), result('3')]);
    const run = await getRun('r');
    expect(run!.results.map((x) => x.response?.body)).toEqual(['1', '2', '3']);
    expect(new Set(run!.results.map((x) => x.id)).size).toBe(3);
    expect(stored.map((x) => x.response?.body).sort()).toEqual(['1', '2', '3']);
  });
  it('results written together are each read back; a row that cannot be stored loses only itself', async () => {
    await addRun(runRow('r', 1));
    const bad = { ...result('2'), testResults: { tests: [], logs: [], scriptError: (() => 'no') as unknown as string } };
    const { stored } = await record('r', [result('1'), bad, result('3'), result('4')]);
    const run = await getRun('r');
    expect(run!.results.map((x) => [x.indexInRun, x.response?.body])).toEqual([
      [0, '1'],
      [2, '3'],
      [3, '4'],
    ]);
    expect(stored.map((x) => x.response?.body)).toEqual(['1', '3', '4']);
  });
  it.each([
    ['exactly the threshold stays inline', 'a'.repeat(BODY_INLINE_THRESHOLD), false],
    ['one byte more goes to the store', 'a'.repeat(BODY_INLINE_THRESHOLD + 1), true],
    ['multi-byte text is measured in UTF-8 bytes', 'é'.repeat(BODY_INLINE_THRESHOLD / 2 + 1), true],
    ['an object is measured as its JSON text', { a: 'x'.repeat(BODY_INLINE_THRESHOLD) }, true],
  ])('%s', async (_n, body, artifact) => {
    await addRun(runRow('r', 1));
    const { updated } = await record('r', [result(body)]);
    const row = (await getRun('r'))!.results[0];
    expect(Boolean(row.response?.artifactId)).toBe(artifact);
    expect(row.response?.body === undefined).toBe(artifact);
    expect(updated.length).toBe(artifact ? 1 : 0);
    if (artifact) {
      expect(mapResultRowToRunResult(row).response?.body).toEqual({ artifactId: row.response!.artifactId });
      const text = typeof body === 'string' ? body : JSON.stringify(body);
      expect(store.files.get(row.response!.artifactId!)).toBe(unescape(encodeURIComponent(text)));
      expect((await db.artifacts.get(row.response!.artifactId!))?.mime).toBe('text/plain');
    }
  });
  it('a base64 body is always stored, and kept inline too when small', async () => {
    await addRun(runRow('r', 1));
    await record('r', [result({ type: 'base64', data: btoa('\x00\x01bin') })]);
    const row = (await getRun('r'))!.results[0];
    expect(row.response?.body).toEqual({ type: 'base64', data: btoa('\x00\x01bin') });
    expect(store.files.get(row.response!.artifactId!)).toBe('\x00\x01bin');
  });
  it('a failing store keeps the row and its inline fields', async () => {
    await addRun(runRow('r', 1));
    store.api.artifactFinish.mockRejectedValueOnce(new Error('disk full'));
    const err = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await record('r', [result('z'.repeat(BODY_INLINE_THRESHOLD + 5))]);
    expect(err).toHaveBeenCalledWith('Failed to persist artifact', expect.any(Error));
    err.mockRestore();
    const row = (await getRun('r'))!.results[0];
    expect(row.response).toMatchObject({ status: 200, statusText: 'OK' });
    expect(row.response?.artifactId).toBeUndefined();
  });
  it('skipped and retryCount read back', async () => {
    await addRun(runRow('r', 1));
    await record('r', [result(null, { skipped: true, retryCount: 2, response: { status: 0, statusText: 'Aborted by pre-request script', headers: {}, body: null, time: 0, size: 0 } })]);
    const back = mapResultRowToRunResult((await getRun('r'))!.results[0]);
    expect(back).toMatchObject({ skipped: true, retryCount: 2, response: { status: 0, body: null } });
  });
});

describe('artifact references', () => {
  const big = 'B'.repeat(BODY_INLINE_THRESHOLD + 10);
  it('two runs share one artifact; deleting one lowers the count and deletes nothing', async () => {
    await addRun(runRow('r1', 1));
    await addRun(runRow('r2', 2));
    await record('r1', [result(big)]);
    await record('r2', [result(big)]);
    const id = (await getRun('r1'))!.results[0].response!.artifactId!;
    expect((await db.artifacts.get(id))?.refCount).toBe(2);
    expect(await deleteRun('r1', release)).toEqual([id]);
    expect((await db.artifacts.get(id))?.refCount).toBe(1);
    expect(store.deleted).toEqual([]);
    await deleteRun('r2', release);
    expect(store.deleted).toEqual([[id]]);
    expect(await db.artifacts.get(id)).toBeUndefined();
    expect(await db.results.count()).toBe(0);
    expect(await db.runs.count()).toBe(0);
  });
  it('an artifact still shown elsewhere is kept on delete and on reconcile', async () => {
    await addRun(runRow('r1', 1));
    await record('r1', [result(big)]);
    const id = (await getRun('r1'))!.results[0].response!.artifactId!;
    const shown = { ...release, isArtifactInUse: (a: string) => a === id };
    await deleteRun('r1', shown);
    await reconcileArtifactsWithDisk([id], shown);
    expect(store.deleted).toEqual([]);
    expect((await db.artifacts.get(id))?.refCount).toBe(0);
    await reconcileArtifactsWithDisk([id], release);
    expect(store.deleted).toEqual([[id]]);
    expect(await db.artifacts.get(id)).toBeUndefined();
  });
  it('a failed delete keeps the rows; reconcile leaves unknown ids alone', async () => {
    await upsertArtifact({ artifactId: 'z'.repeat(64), size: 1, mime: 'x', createdAt: 1, refCount: 0 });
    await upsertArtifact({ artifactId: 'y'.repeat(64), size: 1, mime: 'x', createdAt: 1, refCount: 3 });
    store.api.artifactDelete.mockRejectedValueOnce(new Error('nope'));
    const err = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await reconcileArtifactsWithDisk(['z'.repeat(64), 'unknown'], release);
    expect(err).toHaveBeenCalledWith('artifactDelete command failed', expect.any(Error));
    err.mockRestore();
    expect(await db.artifacts.count()).toBe(2);
    await reconcileArtifactsWithDisk(['unknown'], release);
    expect(store.deleted).toEqual([['z'.repeat(64)]]);
    expect((await db.artifacts.toArray()).map((a) => a.artifactId)).toEqual(['y'.repeat(64)]);
  });
  it('upsert counts a missing refCount as 0', async () => {
    await db.artifacts.put({ artifactId: 'a', size: 1, mime: 'x', createdAt: 1 } as never);
    expect((await upsertArtifact({ artifactId: 'a', size: 1, mime: 'x', createdAt: 2, refCount: 1 })).refCount).toBe(1);
  });
});

describe('rows', () => {
  it('patches: a response patch lays over, an artifactId alone sets only that', async () => {
    const row: ResultRow = { id: 'x', runId: 'r', requestId: 'q', indexInRun: 0, request, response: { status: 200, statusText: 'OK', timeMs: 1, size: 2, headers: {}, body: 'b' } };
    await addResult(row);
    await updateResultWithArtifact('x', { response: { body: 'c' } });
    await updateResultWithArtifact('x', { artifactId: 'aid' });
    await updateResultWithArtifact('missing', { artifactId: 'aid' });
    expect((await db.results.get('x'))?.response).toEqual({ status: 200, statusText: 'OK', timeMs: 1, size: 2, headers: {}, body: 'c', artifactId: 'aid' });
    expect(await db.results.count()).toBe(1);
  });
  it.each([
    ['defaults of an empty response', { response: {} }, { status: 0, statusText: '', time: 0, size: 0, headers: {}, body: null }],
    ['a legacy row with flat fields', { status: 201, statusText: 'Created', timeMs: 9, size: 3, headers: { a: 'b' }, artifactId: 'aid' }, { status: 201, statusText: 'Created', time: 9, size: 3, headers: { a: 'b' }, body: { artifactId: 'aid' } }],
    ['a stored body wins over its artifact id', { response: { status: 200, body: 'x', artifactId: 'aid', timing: { totalMs: 1 } } }, { status: 200, statusText: '', time: 0, size: 0, headers: {}, body: 'x', timing: { totalMs: 1 } }],
  ])('%s', (_n, fields, response) => {
    const out = mapResultRowToRunResult({ id: 'i', runId: 'r', requestId: 'q', indexInRun: 0, request, ...(fields as object) } as ResultRow);
    expect(out.response).toEqual(response);
    expect('skipped' in out || 'retryCount' in out || 'iterationIndex' in out).toBe(false);
  });
});
