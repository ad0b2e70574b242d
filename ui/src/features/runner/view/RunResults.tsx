import { memo, useCallback, useMemo, useRef } from 'react';
import { VirtualList } from '../../../components/VirtualList';
import { EmptyState } from '../../../components/EmptyState';
import { MenuButton } from '../../../components/Menu';
import { MethodBadge, methodText } from '../../../components/MethodBadge';
import { CATEGORY_BADGES } from '../engine/category';
import { formatDuration, kb, localeWhen, optionBadges, testCounts } from '../format';
import { iterationStarts, resultAt, resultCount, resultsReshaped, useResultsVersion, useRunTotals } from '../runnerState';
import { rowAt, rowCount } from '../resultRows';
import type { RunRecord, RunResult } from '../types';

export type ExportFormat = 'pdf' | 'html' | 'junit';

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

/**
 * The table: subscribes to its run's results itself, so only it renders as they arrive. Rows are
 * worked out from positions when drawn; a result no longer in memory is read back with its page.
 */
function ResultsList({ run, selectedKey, onSelect }: { run: RunRecord; selectedKey: string | null; onSelect: (key: string) => void }) {
  // Renders again as results arrive or a page of older ones is read back.
  useResultsVersion(run);
  const grouped = run.iterationCount > 1;
  const total = resultCount(run);
  const starts = iterationStarts(run);
  const count = rowCount(total, starts, grouped);
  const shape = useRef({ grouped, starts });
  shape.current = { grouped, starts };
  // Keys by place: a row keeps its key whether its result is in memory or read back. A result put
  // before others moves the places, so the keys are made anew then.
  const reshaped = resultsReshaped(run);
  const getKey = useCallback(
    (i: number) => {
      const r = rowAt(i, shape.current.starts, shape.current.grouped);
      return r.kind === 'group' ? `g${r.iteration}` : `r${r.position}`;
    },
    [run, reshaped],
  );
  const estimate = useCallback(() => 30, []);
  // A result row is 30 px high (its style fixes it); only headings are measured.
  const exact = useCallback((i: number) => rowAt(i, shape.current.starts, shape.current.grouped).kind === 'result', []);
  if (total === 0) return <p className="runner-muted runner-results-empty">Running requests...</p>;
  return (
    <VirtualList
      className="runner-results-list"
      role="listbox"
      ariaLabel="Run results"
      count={count}
      estimateSize={estimate}
      getKey={getKey}
      exactSize={exact}
      // Rows only come at the end while the keys stay: a result put before others makes new keys.
      appendOnly
      renderRow={(i) => {
        const r = rowAt(i, starts, grouped);
        if (r.kind === 'group')
          return (
            <div className="runner-group" role="presentation">
              {`Iteration ${r.iteration + 1}`}
            </div>
          );
        const result = resultAt(run, r.position);
        if (!result)
          return (
            <div role="option" aria-selected={false} aria-busy={true} className="runner-result runner-loading">
              Loading…
            </div>
          );
        const key = resultKey(result, r.position);
        return <ResultRow result={result} rowKey={key} selected={key === selectedKey} onSelect={onSelect} />;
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
