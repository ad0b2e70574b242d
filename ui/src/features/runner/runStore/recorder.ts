// Recording of run results as they arrive: the row first, then a large or binary body into the
// artifact store. Each stored result is read back by its own id and handed to the view.
import type { Request } from '../../../model/types';
import { isBase64Body, type FoldedHeaders } from '../../../request/responseTypes';
import type { ResultRow, RunResult, StoredResponse } from '../types';
import { BODY_INLINE_THRESHOLD, db, getResult, mapResultRowToRunResult, updateResultWithArtifact, upsertArtifact } from './runStore';
import { base64Pieces, base64Size, bodyText, bytesAsBase64Chunks, utf8Bytes, utf8Length } from './bytes';

export interface ArtifactWriter {
  artifactCreate(opts?: unknown): Promise<unknown>;
  artifactWriteChunk(token: string, chunk: string): Promise<unknown>;
  artifactFinish(token: string, opts?: unknown): Promise<unknown>;
  artifactCancel?(token: string): Promise<unknown>;
}

export interface RecorderDeps {
  artifacts(): ArtifactWriter | null;
  /** A stored result read back, new in its run. */
  onStored(runId: string, result: RunResult): void;
  /** A stored result read back again after its body went to the artifact store. */
  onUpdated(runId: string, result: RunResult): void;
  /** The collection's request with that id, when a result carries none. */
  findRequest?(requestId: string): Request | undefined;
  now?(): number;
}

function header(headers: FoldedHeaders | undefined, name: string): string | undefined {
  for (const [k, v] of Object.entries(headers ?? {}))
    if (k.toLowerCase() === name) return Array.isArray(v) ? v[0] : v;
  return undefined;
}

export function createRecorder(deps: RecorderDeps) {
  const counters = new Map<string, number>();
  const pending = new Set<Promise<void>>();
  const now = deps.now ?? Date.now;

  async function storeArtifact(runId: string, rowId: string, body: unknown, headers: FoldedHeaders): Promise<void> {
    const api = deps.artifacts();
    if (!api) return;
    const contentType = header(headers, 'content-type');
    let pieces: Iterable<string>;
    let expectedSize: number;
    let mime: string;
    if (isBase64Body(body)) {
      pieces = base64Pieces(body.data);
      expectedSize = base64Size(body.data);
      mime = contentType ?? 'application/octet-stream';
    } else {
      const bytes = utf8Bytes(bodyText(body));
      pieces = bytesAsBase64Chunks(bytes);
      expectedSize = bytes.length;
      mime = contentType ?? 'application/json';
    }
    let token: string | undefined;
    try {
      const created = (await api.artifactCreate({ expectedSize, suggestedMime: mime, originatingRunId: runId, resultId: rowId })) as { token?: string };
      token = created?.token;
      if (!token) throw new Error('no upload token');
      for (const piece of pieces) await api.artifactWriteChunk(token, piece);
      const done = (await api.artifactFinish(token, {})) as { artifactId?: string; size?: number };
      token = undefined;
      if (!done?.artifactId) throw new Error('no artifact id');
      await updateResultWithArtifact(rowId, { response: { artifactId: done.artifactId } });
      try {
        await upsertArtifact({ artifactId: done.artifactId, size: done.size ?? expectedSize, mime, createdAt: now(), refCount: 1 });
      } catch (err) {
        console.error('upsertArtifact failed', err);
      }
      const row = await getResult(rowId);
      if (row) deps.onUpdated(runId, mapResultRowToRunResult(row));
    } catch (err) {
      console.error('Failed to persist artifact', err);
      if (token) api.artifactCancel?.(token).catch(() => undefined);
    }
  }

  // Rows wait while a write is going and then go together: the rows are put and read back by their
  // ids in one transaction, so a fast run costs one transaction per batch, not one per result. One
  // put and one read for the whole batch: each call of the database layer costs its own promises
  // and bookkeeping on the page's thread.
  type Waiting = { row: ResultRow; done: (back: ResultRow | null | 'failed') => void };
  let waiting: Waiting[] = [];
  let writing = false;

  async function writeBatch(batch: Waiting[]): Promise<(ResultRow | null)[]> {
    return db.transaction('rw', db.results, async () => {
      await db.results.bulkPut(batch.map((w) => w.row));
      return db.results.bulkGet(batch.map((w) => w.row.id)).then(
        (rows) => rows.map((r) => r ?? null),
        (err) => {
          console.error('Failed to refresh persisted results after addResult', err);
          return batch.map(() => null);
        },
      );
    });
  }

  async function pump(): Promise<void> {
    writing = true;
    while (waiting.length > 0) {
      const batch = waiting;
      waiting = [];
      try {
        const back = await writeBatch(batch);
        batch.forEach((w, i) => w.done(back[i]));
      } catch (err) {
        if (batch.length === 1) {
          console.error('Failed to persist result', err);
          batch[0].done('failed');
          continue;
        }
        // One bad row fails the whole transaction: each row is tried again alone.
        for (const w of batch) {
          try {
            w.done((await writeBatch([w]))[0]);
          } catch (e) {
            console.error('Failed to persist result', e);
            w.done('failed');
          }
        }
      }
    }
    writing = false;
  }

  function writeAndReadBack(row: ResultRow): Promise<ResultRow | null | 'failed'> {
    return new Promise((done) => {
      waiting.push({ row, done });
      if (!writing) void pump();
    });
  }

  async function store(runId: string, result: RunResult, index: number): Promise<void> {
    const at = now();
    const id = `${runId}-${result.requestId}-${at}-${index}`;
    const response = result.response;
    let stored: StoredResponse | null = null;
    let toArtifact = false;
    if (response) {
      const body = response.body;
      const base64 = isBase64Body(body);
      const large = body !== null && body !== undefined && !base64 && utf8Length(bodyText(body)) > BODY_INLINE_THRESHOLD;
      const smallBase64 = base64 && utf8Length(bodyText(body)) <= BODY_INLINE_THRESHOLD;
      toArtifact = base64 || large;
      stored = {
        status: response.status,
        statusText: response.statusText ?? '',
        timeMs: response.time ?? 0,
        size: response.size ?? 0,
        headers: response.headers ?? {},
      };
      if ((!base64 && !large) || smallBase64) stored.body = body ?? null;
      if (response.timing) stored.timing = response.timing;
    }
    // The engine's result is its own (the request a deep copy of the one sent), and the database keeps
    // a copy of what is put, so the row takes the parts as they are.
    const request = (result.request as Request | undefined) ?? deps.findRequest?.(result.requestId);
    const row: ResultRow = {
      id,
      runId,
      requestId: result.requestId,
      indexInRun: index,
      recordedAt: at,
      request: request ?? (null as unknown as Request),
      response: stored,
    };
    if (result.testResults !== undefined) row.testResults = result.testResults;
    if (result.iterationIndex !== undefined) row.iterationIndex = result.iterationIndex;
    if (result.errorCategory !== undefined) row.errorCategory = result.errorCategory;
    if (result.preRequestScriptResult !== undefined) row.preRequestScriptResult = result.preRequestScriptResult;
    if (result.skipped !== undefined) row.skipped = result.skipped;
    if (result.retryCount !== undefined) row.retryCount = result.retryCount;
    const back = await writeAndReadBack(row);
    if (back === 'failed') return;
    if (back) deps.onStored(runId, mapResultRowToRunResult(back));
    if (toArtifact && response) {
      try {
        await storeArtifact(runId, id, response.body, response.headers ?? {});
      } catch (err) {
        console.error('Error storing body artifact', err);
      }
    }
  }

  return {
    /** Records one result; the counter is taken at once, so results keep the order they came in. */
    record(runId: string, result: RunResult): Promise<void> {
      const index = counters.get(runId) ?? 0;
      counters.set(runId, index + 1);
      const p = store(runId, result, index).finally(() => pending.delete(p));
      pending.add(p);
      return p;
    },
    /** Resolves when every recording started so far has ended. */
    async settled(): Promise<void> {
      while (pending.size > 0) await Promise.allSettled([...pending]);
    },
  };
}

export type Recorder = ReturnType<typeof createRecorder>;
