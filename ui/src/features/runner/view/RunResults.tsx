import { memo, useCallback, useMemo, useRef } from 'react';
import { VirtualList } from '../../../components/VirtualList';
import { EmptyState } from '../../../components/EmptyState';
import { MenuButton } from '../../../components/Menu';
import { MethodBadge, methodText } from '../../../components/MethodBadge';
import { CATEGORY_BADGES } from '../engine/category';
import { formatDuration, kb, localeWhen, optionBadges, testCounts } from '../format';
import { resultsReshaped, useResultsVersion, useRunTotals } from '../runnerState';
import type { RunRecord, RunResult } from '../types';

export type ExportFormat = 'pdf' | 'html' | 'junit';

type Row = { kind: 'group'; iteration: number } | { kind: 'result'; result: RunResult; key: string };

export function resultKey(r: RunResult, i: number): string {
  return r.id ?? `${r.requestId}-${i}`;
}

const ResultRow = memo(function ResultRow({ result, selected, onSelect, rowKey }: { result: RunResult; selected: boolean; onSelect: (k: string) => void; rowKey: string }) {
  const tests = testCounts(result);
  const status = result.response?.status;
  const badge = CATEGORY_BADGES[result.errorCategory ?? 'none'];
  const name = result.request?.name || result.request?.url || result.requestId;
  const ok = typeof status === 'number' && status >= 200 && status <= 299;
  const method = methodText(String(result.request?.method ?? 'GET'));
  const tested = tests && `${tests.passed} passed / ${tests.failed} failed`;
  const statusShown = result.skipped ? '-' : String(status ?? 0);
  const time = `${result.response?.time ?? 0} ms`;
  const size = kb(result.response?.size ?? 0);
  // Named by what it shows: the spaces between the cells (which the flex layout does not draw) keep
  // the words of the name apart.
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      className={['runner-result', selected && 'runner-selected', ok ? 'runner-ok' : 'runner-bad'].filter(Boolean).join(' ')}
      onClick={() => onSelect(rowKey)}
    >
      <MethodBadge method={method} small />{' '}
      <span className="runner-result-name">{name}</span>{' '}
      {result.skipped && <span className="runner-badge runner-badge-skip">Skipped</span>}{' '}
      <span className="runner-result-url">{result.request?.url}</span>{' '}
      {tested && <span className="runner-result-tests">{tested}</span>}{' '}
      <span className="runner-result-status">{statusShown}</span>{' '}
      <span className="runner-result-text">{result.response?.statusText ?? ''}</span>{' '}
      {badge && <span className={`runner-badge runner-cat-${result.errorCategory}`}>{badge}</span>}{' '}
      <span className="runner-result-time">{time}</span>{' '}
      <span className="runner-result-size">{size}</span>
    </button>
  );
});

/** The rows of a run's list: built once, then extended in place as results arrive at its end. */
interface RowCache {
  results: RunResult[];
  reshaped: number;
  grouped: boolean;
  done: number;
  lastIteration: number;
  rows: Row[];
}

function rowsOf(run: RunRecord, cache: RowCache | null): RowCache {
  const grouped = run.iterationCount > 1;
  const reshaped = resultsReshaped(run);
  let c = cache;
  // A result put before others, or one replaced, changes rows already made: they are made again.
  if (!c || c.results !== run.results || c.reshaped !== reshaped || c.grouped !== grouped || c.done > run.results.length)
    c = { results: run.results, reshaped, grouped, done: 0, lastIteration: -1, rows: [] };
  const { rows } = c;
  for (let i = c.done; i < run.results.length; i++) {
    const r = run.results[i];
    const it = r.iterationIndex ?? 0;
    if (grouped && it !== c.lastIteration) {
      rows.push({ kind: 'group', iteration: it });
      c.lastIteration = it;
    }
    rows.push({ kind: 'result', result: r, key: resultKey(r, i) });
  }
  c.done = run.results.length;
  return c;
}

// Kept per result list while its run is in memory, so opening the view again reuses the rows.
const rowCaches = new WeakMap<RunResult[], RowCache>();

function ResultsSummary({ run }: { run: RunRecord }) {
  const c = useRunTotals(run);
  const badges = useMemo(() => optionBadges(run), [run]);
  return (
    <div className="runner-results-badges" aria-label="Run summary">
      {badges.map((b) => (
        <span key={b} className="runner-badge">
          {b}
        </span>
      ))}
      <span className="runner-pass">{`${c.passed} passed`}</span>
      {c.failed > 0 && <span className="runner-fail">{`${c.failed} failed`}</span>}
      <span>{formatDuration(c.totalTime)}</span>
      <span>{kb(c.totalSize)}</span>
    </div>
  );
}

/** The table: subscribes to its run's results itself, so only it renders as they arrive. */
function ResultsList({ run, selectedKey, onSelect }: { run: RunRecord; selectedKey: string | null; onSelect: (key: string) => void }) {
  const version = useResultsVersion(run);
  const rows = useMemo(() => {
    const cache = rowsOf(run, rowCaches.get(run.results) ?? null);
    rowCaches.set(run.results, cache);
    return cache.rows;
  }, [run, version]);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const getKey = useCallback((i: number) => {
    const r = rowsRef.current[i];
    return r.kind === 'group' ? `g${r.iteration}` : r.key;
  }, []);
  const estimate = useCallback(() => 30, []);
  if (run.results.length === 0) return <p className="runner-muted runner-results-empty">Running requests...</p>;
  return (
    <VirtualList
      className="runner-results-list"
      role="listbox"
      ariaLabel="Run results"
      count={rows.length}
      estimateSize={estimate}
      getKey={getKey}
      renderRow={(i) => {
        const r = rows[i];
        if (r.kind === 'group')
          return (
            <div className="runner-group" role="presentation">
              {`Iteration ${r.iteration + 1}`}
            </div>
          );
        return <ResultRow result={r.result} rowKey={r.key} selected={r.key === selectedKey} onSelect={onSelect} />;
      }}
    />
  );
}

export function RunResults({
  run,
  selectedKey,
  onSelect,
  onExport,
}: {
  run: RunRecord | null;
  selectedKey: string | null;
  onSelect: (key: string) => void;
  onExport: (format: ExportFormat) => void;
}) {
  const when = run ? localeWhen(run.timestamp) : '';
  const exportItems = useMemo(
    () => [
      { label: 'Export as PDF', action: () => onExport('pdf') },
      { label: 'Export as HTML', action: () => onExport('html') },
      { label: 'Export as JUnit XML', action: () => onExport('junit') },
    ],
    [onExport],
  );
  if (!run)
    return (
      <section className="runner-panel runner-results" role="region" aria-label="Results">
        <EmptyState title="No run selected">Select a run from the history panel to view its results and details.</EmptyState>
      </section>
    );
  return (
    <section className="runner-panel runner-results" role="region" aria-label="Results">
      <header className="runner-results-head">
        <div className="runner-results-title">
          <strong>{run.collectionName}</strong>
          <span>{run.environmentName}</span>
          <span>{when}</span>
          <MenuButton label="Export" text="Export" items={exportItems} />
        </div>
        <ResultsSummary run={run} />
      </header>
      <ResultsList run={run} selectedKey={selectedKey} onSelect={onSelect} />
    </section>
  );
}
