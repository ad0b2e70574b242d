import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Play, Square, Upload } from 'lucide-react';
import { Button } from '../../components/Button';
import { Switch } from '../../components/Switch';
import { NumberWithUnit } from '../../components/NumberWithUnit';
import { SplitGroup, SplitHandle, SplitPanel } from '../../components/SplitPane';
import { notify } from '../../components/toast';
import { selectActiveWorkspaceCollections, selectActiveWorkspaceEnvironments, useAppSelector, useAppStore, useServices } from '../../store';
import { prestartScriptWorkers, prestartScriptWorkersFor } from '../scripts';
import { exportRunReport } from './reports';
import { EXPORT_FAILED_TEXT } from './reports/format';
import { buildRunSequence } from './engine/sequence';
import { parseDataFile } from './data/dataFile';
import { loadStoredRunsOnce, startRun, stopRun, wholeRun } from './runController';
import { reconcileArtifactsWithDisk, type ArtifactRelease } from './runStore/runStore';
import { findShownResult, setRunnerState, useResultsVersion, useRunner } from './runnerState';
import { realEngineDeps } from './wiring';
import { artifactInUse } from './artifactUse';
import { RunSequencePanel } from './view/RunSequencePanel';
import { RunHistory } from './view/RunHistory';
import { RunResults, resultKey, type ExportFormat } from './view/RunResults';
import { ResultDetails } from './view/ResultDetails';
import { DataPreviewDialog } from './view/DataPreviewDialog';
import type { Collection } from '../../model/types';
import type { DataFileInfo, DataFileParseResult, RunRecord, RunResult, RunSequenceItem } from './types';
import './runner.css';

interface ViewChoices {
  collectionId: string | null;
  environmentId: string | null;
  environmentChosen: boolean;
  delayMs: number;
  retryCount: number;
  retryDelayMs: number;
  stopOnFailure: boolean;
  showSequence: boolean;
  data: DataFileParseResult | null;
  dataFileInfo: DataFileInfo | null;
}

let reconciledOnOpen = false;

// Fresh script workers kept ready per kind while a run goes: a worker takes longer to load than a
// loopback request takes, so a few load side by side.
const RUN_WORKER_DEPTH = 4;

// Kept while the view is closed, so coming back shows the same choices.
let remembered: ViewChoices = {
  collectionId: null,
  environmentId: null,
  environmentChosen: false,
  delayMs: 0,
  retryCount: 0,
  retryDelayMs: 1000,
  stopOnFailure: false,
  showSequence: false,
  data: null,
  dataFileInfo: null,
};

/**
 * The details of the selected result, found again whenever the run's results change. A result that
 * has left memory since it was chosen stays shown as it was; one never in memory is read by its id.
 */
function SelectedDetails({ run, resultKey: key }: { run: RunRecord | null; resultKey: string | null }) {
  const version = useResultsVersion(run);
  const last = useRef<RunResult | null>(null);
  const result = useMemo(() => {
    if (!run || !key) return null;
    const found = findShownResult(run, key, resultKey);
    if (found) return found;
    if (last.current && resultKey(last.current, last.current.indexInRun ?? -1) === key) return last.current;
    return { requestId: '', id: key, request: undefined, response: null, summary: true } as unknown as RunResult;
  }, [run, key, version]);
  last.current = result;
  return result ? <ResultDetails key={key ?? ''} result={result} /> : null;
}

// The sequence as last arranged, with the collection record it was built from: opening the view
// again shows it as it was, without walking the collection again.
let rememberedSequence: { collection: Collection | null; items: RunSequenceItem[] } | null = null;

function sequenceFor(collection: Collection | null): RunSequenceItem[] {
  if (rememberedSequence?.collection !== collection) rememberedSequence = { collection, items: buildRunSequence(collection) };
  return rememberedSequence.items;
}

export default function CollectionRunnerLayout() {
  const collections = useAppSelector(selectActiveWorkspaceCollections);
  const environments = useAppSelector(selectActiveWorkspaceEnvironments);
  const [choices, setChoicesState] = useState<ViewChoices>(remembered);
  const setChoices = useCallback((patch: Partial<ViewChoices>) => {
    setChoicesState((c) => (remembered = { ...c, ...patch }));
  }, []);
  const collection = collections.find((c) => c.id === choices.collectionId) ?? null;
  const [sequence, setSequenceState] = useState<RunSequenceItem[]>(() => sequenceFor(collection));
  const setSequence = useCallback((next: RunSequenceItem[]) => {
    rememberedSequence = { collection: rememberedSequence?.collection ?? null, items: next };
    setSequenceState(next);
  }, []);
  // Rebuilt whenever the selected collection or its record changes (not when the view opens again).
  useEffect(() => {
    if (rememberedSequence?.collection === collection) return;
    rememberedSequence = { collection, items: buildRunSequence(collection) };
    setSequenceState(rememberedSequence.items);
  }, [collection]);
  const runs = useRunner((s) => s.runs);
  const selectedRunId = useRunner((s) => s.selectedRunId);
  const selectedResultId = useRunner((s) => s.selectedResultId);
  const running = useRunner((s) => s.running);
  const [previewOpen, setPreviewOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const store = useAppStore();
  const { bridge } = useServices();
  const artifacts = useMemo<ArtifactRelease>(
    () => ({ bridge, isArtifactInUse: (id) => artifactInUse(store.getState(), id) }),
    [bridge, store],
  );

  useEffect(() => {
    void loadStoredRunsOnce();
    // The native disk scan is reported once, shortly after start-up, usually before this view is
    // first loaded; unreferenced artifacts are therefore also released once when the view opens.
    if (!reconciledOnOpen) {
      reconciledOnOpen = true;
      void reconcileArtifactsWithDisk([], artifacts);
    }
    const off = bridge.onArtifactDiskScan?.((ids) => void reconcileArtifactsWithDisk(Array.isArray(ids) ? ids : [], artifacts));
    return () => {
      if (typeof off === 'function') off();
    };
  }, [artifacts, bridge]);

  // Stable, so the memoised rows of the lists do not render again for every batch of results.
  const selectRun = useCallback((id: string) => setRunnerState({ selectedRunId: id, selectedResultId: null }), []);
  const selectResult = useCallback((k: string) => setRunnerState({ selectedResultId: k }), []);
  const selectedRun = runs.find((r) => r.id === selectedRunId) ?? null;
  const selectedResult = !!selectedRun && !!selectedResultId;
  const enabledCount = sequence.filter((i) => i.enabled).length;
  const showSequence = choices.showSequence && !!collection;

  const run = () => {
    const environment = environments.find((e) => e.id === choices.environmentId) ?? null;
    void startRun({
      collectionId: choices.collectionId,
      collections: store.getState().collections.collections,
      artifacts,
      environment,
      sequence,
      settings: { delayMs: choices.delayMs, retryCount: choices.retryCount, retryDelayMs: choices.retryDelayMs, stopOnFailure: choices.stopOnFailure },
      dataRows: choices.data?.rows ?? [],
      dataFileInfo: choices.data && choices.data.rows.length > 0 ? choices.dataFileInfo : null,
      deps: (c) => realEngineDeps(c.id, environment?.id ?? null),
      beforeRun: () => {
        // Each script runs in a fresh worker; several are kept loading ahead so no request waits for one.
        prestartScriptWorkersFor(sequence.filter((i) => i.enabled).map((i) => i.request), RUN_WORKER_DEPTH);
      },
      afterRun: () => prestartScriptWorkers(undefined, 1),
    });
  };

  const onFile = async (file: File | undefined) => {
    if (!file) return;
    try {
      const parsed = parseDataFile(file.name, await file.text());
      setChoices({ data: parsed, dataFileInfo: { name: file.name, rowCount: parsed.rows.length, format: parsed.format } });
      if (parsed.errors.length > 0) notify.info(`${parsed.errors.length} warning(s) in ${file.name}`);
    } catch (err) {
      notify.error(`Could not read ${file.name}: ${err instanceof Error ? err.message : String(err)}`);
    }
  };

  const onExport = (format: ExportFormat) => {
    if (!selectedRun) return;
    // Only the newest results of a long run are in memory: the report reads the others from the store.
    void wholeRun(selectedRun)
      .then((whole) => exportRunReport(whole, format))
      .catch((err) => {
        console.error('Failed to export run:', err);
        notify.error(EXPORT_FAILED_TEXT);
      });
  };

  return (
    <section className="runner" role="region" aria-label="Collection Runner">
      <h1 className="visually-hidden">Collection Runner</h1>
      <div className="runner-bar">
        <label className="runner-field">
          <span>Collection</span>
          <select
            aria-label="Collection"
            value={choices.collectionId ?? ''}
            disabled={running}
            onChange={(e) => setChoices({ collectionId: e.target.value || null })}
          >
            <option value="" disabled>
              Select collection…
            </option>
            {collections.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        <label className="runner-field">
          <span>Environment</span>
          <select
            aria-label="Environment"
            value={choices.environmentId ?? (choices.environmentChosen ? 'none' : '')}
            disabled={running}
            onChange={(e) => setChoices({ environmentChosen: true, environmentId: e.target.value === 'none' || e.target.value === '' ? null : e.target.value })}
          >
            <option value="" disabled hidden>
              Select environment...
            </option>
            <option value="none">No environment</option>
            {environments.map((e) => (
              <option key={e.id} value={e.id}>
                {e.name}
              </option>
            ))}
          </select>
        </label>
        <label className="runner-field">
          <span>Delay</span>
          <NumberWithUnit ariaLabel="Delay between requests" value={choices.delayMs} min={0} max={60000} step={100} unit="ms" onChange={(v) => setChoices({ delayMs: v })} />
        </label>
        <label className="runner-field">
          <span>Retries</span>
          <NumberWithUnit ariaLabel="Retry attempts" value={choices.retryCount} min={0} max={10} step={1} unit="times" onChange={(v) => setChoices({ retryCount: v })} />
        </label>
        {/* Dimmed because it does nothing without retries: so it takes no input either. */}
        <label className={['runner-field', choices.retryCount === 0 && 'runner-dim'].filter(Boolean).join(' ')}>
          <span>Retry delay</span>
          <NumberWithUnit
            ariaLabel="Delay between retries"
            value={choices.retryDelayMs}
            min={0}
            max={30000}
            step={500}
            unit="ms"
            disabled={choices.retryCount === 0}
            onChange={(v) => setChoices({ retryDelayMs: v })}
          />
        </label>
        <Button
          variant={choices.showSequence ? 'secondary' : 'ghost'}
          size="sm"
          aria-pressed={choices.showSequence}
          disabled={running}
          onClick={() => setChoices({ showSequence: !choices.showSequence })}
        >
          {`Sequence ${enabledCount}/${sequence.length}`}
        </Button>
        <span className="runner-bar-spacer" />
        {running ? (
          <>
            <Button variant="primary" size="sm" disabled icon={<Play size={14} />}>
              Running…
            </Button>
            <Button variant="danger" size="sm" icon={<Square size={14} />} onClick={stopRun}>
              Stop
            </Button>
          </>
        ) : (
          <Button variant="primary" size="sm" icon={<Play size={14} />} onClick={run}>
            {`Run (${enabledCount})`}
          </Button>
        )}
      </div>
      {collection && (
        <div className="runner-bar runner-bar-second">
          <span className="runner-switch">
            <Switch label="Stop on failure" checked={choices.stopOnFailure} onChange={(v) => setChoices({ stopOnFailure: v })} />
            <span aria-hidden="true">Stop on failure</span>
          </span>
          <input
            ref={fileInput}
            type="file"
            accept=".csv,.json"
            hidden
            aria-label="Data file"
            onChange={(e) => {
              void onFile(e.target.files?.[0]);
              e.target.value = '';
            }}
          />
          <Button size="sm" variant="ghost" icon={<Upload size={14} />} disabled={running} onClick={() => fileInput.current?.click()}>
            Upload data file
          </Button>
          {choices.data && (
            <>
              <span className="runner-muted">{`${choices.data.rows.length} rows loaded`}</span>
              <Button size="sm" variant="ghost" disabled={running} onClick={() => setPreviewOpen(true)}>
                Preview
              </Button>
              <Button size="sm" variant="ghost" disabled={running} onClick={() => setChoices({ data: null, dataFileInfo: null })}>
                Clear
              </Button>
            </>
          )}
        </div>
      )}
      <div className="runner-body">
        <SplitGroup direction="horizontal" id={`runner-${showSequence ? 's' : ''}${selectedResult ? 'd' : ''}`}>
          {showSequence && (
            <>
              <SplitPanel id="runner-sequence" defaultSize={20} minSize={10} maxSize={35}>
                <RunSequencePanel
                  items={sequence}
                  hasCollection={!!collection}
                  disabled={running}
                  onChange={setSequence}
                  onReset={() => setSequence(buildRunSequence(collection))}
                />
              </SplitPanel>
              <SplitHandle label="Resize run sequence" />
            </>
          )}
          <SplitPanel id="runner-history" defaultSize={showSequence ? 20 : 25} minSize={15} maxSize={35}>
            <RunHistory runs={runs} selectedId={selectedRunId} onSelect={selectRun} />
          </SplitPanel>
          <SplitHandle label="Resize history" />
          <SplitPanel id="runner-results" defaultSize={selectedResult ? 45 : 75} minSize={30}>
            <RunResults run={selectedRun} selectedKey={selectedResultId} onSelect={selectResult} onExport={onExport} />
          </SplitPanel>
          {selectedResult && (
            <>
              <SplitHandle label="Resize details" />
              <SplitPanel id="runner-details" defaultSize={30} minSize={20} maxSize={45}>
                <SelectedDetails run={selectedRun} resultKey={selectedResultId} />
              </SplitPanel>
            </>
          )}
        </SplitGroup>
      </div>
      <DataPreviewDialog open={previewOpen} onClose={() => setPreviewOpen(false)} data={choices.data} />
    </section>
  );
}
