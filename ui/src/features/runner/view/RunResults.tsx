import { memo, useMemo } from 'react';
import { VirtualList } from '../../../components/VirtualList';
import { EmptyState } from '../../../components/EmptyState';
import { MenuButton } from '../../../components/Menu';
import { MethodBadge } from '../../../components/MethodBadge';
import { CATEGORY_BADGES } from '../engine/category';
import { formatDuration, kb, optionBadges, runCounts, testCounts } from '../format';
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
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      aria-label={name}
      className={['runner-result', selected && 'runner-selected', ok ? 'runner-ok' : 'runner-bad'].filter(Boolean).join(' ')}
      onClick={() => onSelect(rowKey)}
    >
      <MethodBadge method={String(result.request?.method ?? 'GET')} small />
      <span className="runner-result-name">{name}</span>
      {result.skipped && <span className="runner-badge runner-badge-skip">Skipped</span>}
      <span className="runner-result-url">{result.request?.url}</span>
      {tests && <span className="runner-result-tests">{`${tests.passed} passed / ${tests.failed} failed`}</span>}
      <span className="runner-result-status">{result.skipped ? '-' : String(status ?? 0)}</span>
      <span className="runner-result-text">{result.response?.statusText ?? ''}</span>
      {badge && <span className={`runner-badge runner-cat-${result.errorCategory}`}>{badge}</span>}
      <span className="runner-result-time">{`${result.response?.time ?? 0} ms`}</span>
      <span className="runner-result-size">{kb(result.response?.size ?? 0)}</span>
    </button>
  );
});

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
  const rows = useMemo<Row[]>(() => {
    if (!run) return [];
    const grouped = run.iterationCount > 1;
    const out: Row[] = [];
    let last = -1;
    run.results.forEach((r, i) => {
      const it = r.iterationIndex ?? 0;
      if (grouped && it !== last) {
        out.push({ kind: 'group', iteration: it });
        last = it;
      }
      out.push({ kind: 'result', result: r, key: resultKey(r, i) });
    });
    return out;
  }, [run]);
  // A locale date text is slow to make; the header renders with every batch of results.
  const when = useMemo(() => run?.timestamp.toLocaleString() ?? '', [run?.timestamp]);
  if (!run)
    return (
      <section className="runner-panel runner-results" role="region" aria-label="Results">
        <EmptyState title="No run selected">Select a run from the history panel to view its results and details.</EmptyState>
      </section>
    );
  const c = runCounts(run.results);
  return (
    <section className="runner-panel runner-results" role="region" aria-label="Results">
      <header className="runner-results-head">
        <div className="runner-results-title">
          <strong>{run.collectionName}</strong>
          <span>{run.environmentName}</span>
          <span>{when}</span>
          <MenuButton
            label="Export"
            text="Export"
            items={[
              { label: 'Export as PDF', action: () => onExport('pdf') },
              { label: 'Export as HTML', action: () => onExport('html') },
              { label: 'Export as JUnit XML', action: () => onExport('junit') },
            ]}
          />
        </div>
        <div className="runner-results-badges" aria-label="Run summary">
          {optionBadges(run).map((b) => (
            <span key={b} className="runner-badge">
              {b}
            </span>
          ))}
          <span className="runner-pass">{`${c.passed} passed`}</span>
          {c.failed > 0 && <span className="runner-fail">{`${c.failed} failed`}</span>}
          <span>{formatDuration(c.totalTime)}</span>
          <span>{kb(c.totalSize)}</span>
        </div>
      </header>
      {run.results.length === 0 ? (
        <p className="runner-muted runner-results-empty">Running requests...</p>
      ) : (
        <VirtualList
          className="runner-results-list"
          role="listbox"
          ariaLabel="Run results"
          count={rows.length}
          estimateSize={() => 30}
          getKey={(i) => {
            const r = rows[i];
            return r.kind === 'group' ? `g${r.iteration}` : r.key;
          }}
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
      )}
    </section>
  );
}
