// Starting, stopping and recording runs from the view; loading the history when the view opens.
import type { Collection, Environment } from '../../model/types';
import { deepCopy } from '../../model/clone';
import { newId } from '../../model/ids';
import { notify } from '../../components/toast';
import { runCollection, type EngineDeps } from './engine/engine';
import { createStopController, type StopController } from './engine/stopController';
import { addRun, deleteRun, getRun, getRuns, runRecordFromRow, db, type ArtifactRelease } from './runStore/runStore';
import { createRecorder, type ArtifactWriter, type Recorder } from './runStore/recorder';
import {
  HISTORY_LIMIT,
  allInMemory,
  appendResult,
  flushResults,
  getRunnerState,
  keepNewest,
  patchRun,
  prependRun,
  replaceResult,
  runFromTotals,
  setRunnerState,
  totalsOf,
} from './runnerState';
import { summarizeResult } from './resultSummary';
import type { DataFileInfo, RunOptions, RunRecord, RunResult, RunSequenceItem } from './types';
import { desktopAPI } from '../../bridge/desktopApi';

let stopper: StopController | null = null;
let recorder: Recorder | null = null;

const artifactApi = (): ArtifactWriter | null =>
  (desktopAPI as unknown as ArtifactWriter) ?? null;

function theRecorder(): Recorder {
  recorder ??= createRecorder({
    artifacts: artifactApi,
    // The view keeps a summary of each stored result; its details are read from the store when opened.
    onStored: (runId: string, result: RunResult) => appendResult(runId, summarizeResult(result)),
    onUpdated: (runId: string, result: RunResult) => replaceResult(runId, summarizeResult(result)),
  });
  return recorder;
}

export interface StartInput {
  collectionId: string | null;
  collections: Collection[];
  environment: Environment | null;
  sequence: RunSequenceItem[];
  settings: Pick<RunOptions, 'delayMs' | 'retryCount' | 'retryDelayMs' | 'stopOnFailure'>;
  dataRows: Record<string, string>[];
  dataFileInfo: DataFileInfo | null;
  /** How pruned runs let go of their artifacts. */
  artifacts: ArtifactRelease;
  /** The engine's surroundings for this run (tests hand fakes). */
  deps: (collection: Collection) => EngineDeps;
  /** Called once before the first send (the script workers start ahead of need). */
  beforeRun?: () => void;
  /** Called once when the run has ended, however it ended. */
  afterRun?: () => void;
}

export async function startRun(input: StartInput): Promise<RunRecord | null> {
  if (getRunnerState().running) return null;
  if (!input.collectionId) {
    notify.error('Please select a collection to run.');
    return null;
  }
  const collection = input.collections.find((c) => c.id === input.collectionId);
  if (!collection) {
    notify.error('Selected collection not found.');
    return null;
  }
  const requestIds = input.sequence.filter((i) => i.enabled).map((i) => i.request.id);
  if (requestIds.length === 0) {
    notify.error('Please select at least one request to run.');
    return null;
  }
  stopper = createStopController();
  const stop = stopper;
  notify.info(`Running ${requestIds.length} request(s) from: ${collection.name}`);
  const options: RunOptions = { ...input.settings, requestIds, dataRows: input.dataRows };
  const run: RunRecord = {
    id: newId(),
    timestamp: new Date(),
    collectionName: collection.name,
    environmentName: input.environment?.name ?? 'No Environment',
    results: [],
    options,
    status: 'running',
    iterationCount: Math.max(1, input.dataRows.length),
    dataFileInfo: input.dataFileInfo,
  };
  setRunnerState({ running: true });
  prependRun(run);
  const { delayMs, retryCount, retryDelayMs, stopOnFailure } = options;
  const row = {
    id: run.id,
    collectionName: run.collectionName,
    environmentName: run.environmentName,
    timestamp: run.timestamp.getTime(),
    config: { delayMs, retryCount, retryDelayMs, stopOnFailure },
    iterationCount: run.iterationCount,
    dataFileInfo: run.dataFileInfo ?? null,
  };
  try {
    await addRun(row);
    await pruneOldRuns(input.artifacts);
  } catch (err) {
    console.error('Failed to persist run', err);
  }
  const rec = theRecorder();
  let status: RunRecord['status'] = 'completed';
  try {
    input.beforeRun?.();
    const snapshot = deepCopy(collection);
    const outcome = await runCollection(snapshot, input.environment ? deepCopy(input.environment) : null, (r) => void rec.record(run.id, r), options, stop, input.deps(snapshot));
    await rec.settled();
    flushResults();
    status = outcome.stoppedByUser ? 'stopped' : 'completed';
    if (status === 'stopped') notify.info(`Collection run stopped: ${collection.name}`);
    else notify.success(`Finished running collection: ${collection.name}`);
  } catch (err) {
    console.error('Failed to run collection:', err);
    await rec.settled();
    flushResults();
    notify.error(`Failed to run collection: ${collection.name}`);
    status = 'completed';
  } finally {
    patchRun(run.id, { status });
    setRunnerState({ running: false });
    stopper = null;
    try {
      input.afterRun?.();
    } catch (err) {
      console.error('Run clean-up failed', err);
    }
    // The final status is kept, so a stopped run reads back as stopped; its totals, so the history
    // shows it next time without reading its results.
    const ended = getRunnerState().runs.find((r) => r.id === run.id);
    const totals = ended ? totalsOf(ended) : undefined;
    await db.runs.update(run.id, totals ? { status, totals } : { status }).catch((err) => console.error('Failed to persist run', err));
  }
  return getRunnerState().runs.find((r) => r.id === run.id) ?? null;
}

/** Keeps the newest runs the history shows; older ones go, with the artifacts only they held. */
export async function pruneOldRuns(release: ArtifactRelease, keep = HISTORY_LIMIT): Promise<void> {
  const old = await getRuns(Number.MAX_SAFE_INTEGER, keep);
  for (const r of old) {
    try {
      await deleteRun(r.id, release);
    } catch (err) {
      console.error('Failed to delete old run', err);
    }
  }
  if (old.length > 0) {
    const gone = new Set(old.map((r) => r.id));
    setRunnerState({ runs: getRunnerState().runs.filter((r) => !gone.has(r.id)) });
  }
}

export function stopRun(): void {
  if (!stopper) return;
  stopper.stop();
  notify.info('Stopping collection run...');
}

const summarized = (run: RunRecord): RunRecord => ({ ...run, results: run.results.map(summarizeResult) });

/**
 * The run with every result, for a report: as it is when all are in memory, else read from the store
 * (in summary, as the view would hold them) for the time the report is made.
 */
export async function wholeRun(run: RunRecord): Promise<RunRecord> {
  if (allInMemory(run)) return run;
  const full = await getRun(run.id);
  if (!full) return run;
  return { ...summarized(runRecordFromRow(full)), status: run.status, options: run.options, timestamp: run.timestamp };
}

let loading: Promise<void> | null = null;

/**
 * The history as stored, read once per page when the view first opens: the view's memory then
 * follows every change it makes to the store, so opening the view again reads nothing.
 */
export function loadStoredRunsOnce(): Promise<void> {
  if (getRunnerState().loaded) return Promise.resolve();
  loading ??= loadStoredRuns().finally(() => {
    loading = null;
  });
  return loading;
}

/** The history as stored: up to 200 runs, newest first, each with its results. */
export async function loadStoredRuns(): Promise<void> {
  try {
    const rows = await getRuns(HISTORY_LIMIT, 0);
    const runs: RunRecord[] = [];
    for (const row of rows) {
      // A run that ended with its totals stored is shown from them; its results are read when shown.
      if (row.totals) {
        runs.push(runFromTotals(runRecordFromRow(row, []), row.totals));
        continue;
      }
      try {
        const full = await getRun(row.id);
        runs.push(keepNewest(summarized(runRecordFromRow(full ?? { ...row, results: [] }))));
      } catch (err) {
        console.error('getRun failed for', row.id, err);
        runs.push(keepNewest(summarized(runRecordFromRow(row, []))));
      }
    }
    // A run started while loading stays first.
    const live = getRunnerState().runs.filter((r) => !runs.some((x) => x.id === r.id));
    setRunnerState({ runs: [...live, ...runs].slice(0, HISTORY_LIMIT), loaded: true });
  } catch (err) {
    console.error('Failed to load persisted runs', err);
    setRunnerState({ loaded: true });
  }
}

