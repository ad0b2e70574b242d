// Runs and results kept across restarts; large bodies live in the native artifact store and the
// rows only reference them, with a reference count per artifact.
import type { ArtifactRow, ResultRow, RunOptions, RunRecord, RunResponse, RunResult, RunRow, RunRowWithResults, StoredResponse } from '../types';
import { TolvekRunnerDatabase } from './db';

export const db = new TolvekRunnerDatabase();

export const BODY_INLINE_THRESHOLD = 16 * 1024;

export interface ArtifactBridge {
  artifactDelete(ids: string[]): Promise<unknown>;
}

/** How the store lets go of artifacts: the native store that deletes them, and whether one is still
 *  shown somewhere else (an open tab's response, an example), in which case it stays. */
export interface ArtifactRelease {
  bridge: ArtifactBridge | null;
  isArtifactInUse(artifactId: string): boolean;
}

export async function addRun(row: RunRow): Promise<void> {
  await db.runs.put(row);
}

export async function addResult(row: ResultRow): Promise<void> {
  await db.results.put(row);
}

export async function getRun(runId: string): Promise<RunRowWithResults | null> {
  return db.transaction('r', db.runs, db.results, async () => {
    const run = await db.runs.get(runId);
    if (!run) return null;
    const results = await db.results.where('runId').equals(runId).toArray();
    results.sort((a, b) => (a.indexInRun ?? 0) - (b.indexInRun ?? 0));
    return { ...run, results };
  });
}

/** One result row by id, for appending a fresh result without re-reading the whole run. */
export async function getResult(id: string): Promise<ResultRow | null> {
  return (await db.results.get(id)) ?? null;
}

/**
 * The results of a run whose `indexInRun` is in [from, to), in that order. Only the keys of the range
 * are read for every run (a row's id starts with its run's id); rows are read for this run alone.
 */
export async function getResultsInRange(runId: string, from: number, to: number): Promise<ResultRow[]> {
  const keys = await db.results.where('indexInRun').between(from, to, true, false).primaryKeys();
  const prefix = `${runId}-`;
  const rows = await db.results.bulkGet(keys.filter((k) => String(k).startsWith(prefix)));
  return rows.filter((r): r is ResultRow => !!r && r.runId === runId).sort((a, b) => a.indexInRun - b.indexInRun);
}

export async function getRuns(limit = 50, offset = 0): Promise<RunRow[]> {
  return db.runs.orderBy('timestamp').reverse().offset(offset).limit(limit).toArray();
}

export async function updateResultWithArtifact(
  id: string,
  patch: { response?: Partial<StoredResponse>; artifactId?: string },
): Promise<void> {
  await db.transaction('rw', db.results, async () => {
    const row = await db.results.get(id);
    if (!row) return;
    if (patch.response) row.response = { ...(row.response ?? ({} as StoredResponse)), ...patch.response };
    else if (patch.artifactId !== undefined) row.response = { ...(row.response ?? ({} as StoredResponse)), artifactId: patch.artifactId };
    await db.results.put(row);
  });
}

export async function upsertArtifact(row: ArtifactRow): Promise<ArtifactRow> {
  return db.transaction('rw', db.artifacts, async () => {
    const existing = await db.artifacts.get(row.artifactId);
    if (existing) {
      existing.refCount = (existing.refCount ?? 0) + 1;
      await db.artifacts.put(existing);
      return existing;
    }
    await db.artifacts.put(row);
    return row;
  });
}

function artifactIdOf(row: ResultRow): string | null {
  const flat = row as unknown as { artifactId?: unknown };
  const id = row.response ? row.response.artifactId : flat.artifactId;
  return typeof id === 'string' && id ? id : null;
}

/** Sends the ids to the native store and drops their rows once it answered; rows of failed calls stay. */
async function deleteArtifacts(ids: string[], release: ArtifactRelease): Promise<void> {
  const gone = ids.filter((id) => !release.isArtifactInUse(id));
  if (gone.length === 0) return;
  const api = release.bridge;
  if (!api) return;
  try {
    await api.artifactDelete(gone);
  } catch (err) {
    console.error('artifactDelete command failed', err);
    return;
  }
  await db.artifacts.bulkDelete(gone);
}

export async function deleteRun(runId: string, release: ArtifactRelease): Promise<string[]> {
  const collected: string[] = [];
  const unreferenced: string[] = [];
  await db.transaction('rw', db.runs, db.results, db.artifacts, async () => {
    const rows = await db.results.where('runId').equals(runId).toArray();
    for (const r of rows) {
      const id = artifactIdOf(r);
      if (id) collected.push(id);
    }
    await db.results.bulkDelete(rows.map((r) => r.id));
    await db.runs.delete(runId);
    for (const id of collected) {
      const a = await db.artifacts.get(id);
      if (!a) continue;
      a.refCount = Math.max(0, (a.refCount ?? 1) - 1);
      await db.artifacts.put(a);
    }
    for (const id of new Set(collected)) {
      const a = await db.artifacts.get(id);
      if (!a || !((a.refCount ?? 0) > 0)) unreferenced.push(id);
    }
  });
  await deleteArtifacts(unreferenced, release);
  return collected;
}

export async function reconcileArtifactsWithDisk(diskIds: string[], release: ArtifactRelease): Promise<void> {
  void diskIds;
  try {
    const rows = await db.artifacts.toArray();
    const unreferenced = rows.filter((a) => !((a.refCount ?? 0) > 0)).map((a) => a.artifactId);
    await deleteArtifacts(unreferenced, release);
  } catch (err) {
    console.error('reconcileArtifactsWithDisk failed', err);
  }
}

export function mapResultRowToRunResult(row: ResultRow): RunResult {
  const flat = row as unknown as Partial<StoredResponse> & { status?: number };
  const src: Partial<StoredResponse> = row.response && typeof row.response === 'object' ? row.response : flat;
  const artifactId = typeof src.artifactId === 'string' && src.artifactId ? src.artifactId : null;
  const response: RunResponse = {
    status: src.status ?? 0,
    statusText: src.statusText ?? '',
    time: src.timeMs ?? 0,
    size: src.size ?? 0,
    headers: src.headers ?? {},
    body: src.body !== undefined ? src.body : artifactId ? { artifactId } : null,
  };
  if (src.timing) response.timing = src.timing;
  const out: RunResult = { requestId: row.requestId, request: row.request, response, id: row.id, indexInRun: row.indexInRun };
  if (row.iterationIndex !== undefined) out.iterationIndex = row.iterationIndex;
  if (row.errorCategory !== undefined) out.errorCategory = row.errorCategory;
  if (row.preRequestScriptResult !== undefined) out.preRequestScriptResult = row.preRequestScriptResult;
  if (row.skipped !== undefined) out.skipped = row.skipped;
  if (row.retryCount !== undefined) out.retryCount = row.retryCount;
  if (row.testResults !== undefined) out.testResults = row.testResults;
  return out;
}

/** A stored run as the view holds it: date, options from the stored configuration, mapped results. */
export function runRecordFromRow(row: RunRowWithResults | RunRow, results: ResultRow[] = []): RunRecord {
  const rows = 'results' in row && Array.isArray(row.results) ? row.results : results;
  const options: RunOptions = {
    delayMs: row.config?.delayMs ?? 0,
    retryCount: row.config?.retryCount ?? 0,
    retryDelayMs: row.config?.retryDelayMs ?? 1000,
    stopOnFailure: row.config?.stopOnFailure ?? false,
  };
  return {
    id: row.id,
    timestamp: new Date(typeof row.timestamp === 'number' ? row.timestamp : Date.parse(String(row.timestamp))),
    collectionName: row.collectionName ?? '',
    environmentName: row.environmentName ?? 'No Environment',
    results: rows.map(mapResultRowToRunResult),
    options,
    status: row.status === 'stopped' ? 'stopped' : 'completed',
    iterationCount: row.iterationCount ?? 1,
    dataFileInfo: row.dataFileInfo ?? null,
  };
}
