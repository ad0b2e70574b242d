import { memo, useCallback } from 'react';
import { Square } from 'lucide-react';
import { VirtualList } from '../../../components/VirtualList';
import { EmptyState } from '../../../components/EmptyState';
import { formatDuration, localeWhen } from '../format';
import { useRunTotals } from '../runnerState';
import type { RunRecord } from '../types';

const HistoryEntry = memo(function HistoryEntry({ run, selected, onSelect }: { run: RunRecord; selected: boolean; onSelect: (id: string) => void }) {
  // Only the entry of a run that is going renders as its results arrive.
  const c = useRunTotals(run);
  const when = localeWhen(run.timestamp);
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      className={['runner-history-item', selected && 'runner-selected'].filter(Boolean).join(' ')}
      onClick={() => onSelect(run.id)}
    >
      <span className="runner-history-name">
        {run.collectionName}
        {run.status === 'stopped' && <Square size={10} aria-label="stopped" className="runner-stop-mark" />}
      </span>
      <span className="runner-history-meta">
        <span className="runner-pass">{`${c.passed} passed`}</span>
        {c.failed > 0 && <span className="runner-fail">{`${c.failed} failed`}</span>}
        <span>{formatDuration(c.totalTime)}</span>
        {run.iterationCount > 1 && <span>{`${run.iterationCount} iter.`}</span>}
      </span>
      <span className="runner-history-date">{when}</span>
    </button>
  );
});

export function RunHistory({ runs, selectedId, onSelect }: { runs: RunRecord[]; selectedId: string | null; onSelect: (id: string) => void }) {
  const estimate = useCallback(() => 58, []);
  return (
    <section className="runner-panel runner-history" role="region" aria-label="History">
      <header className="runner-panel-head">
        <h2>History</h2>
      </header>
      {runs.length === 0 ? (
        <EmptyState title="No runs yet.">Select a collection and click Run to get started.</EmptyState>
      ) : (
        <VirtualList
          className="runner-history-list"
          role="listbox"
          ariaLabel="Runs"
          count={runs.length}
          estimateSize={estimate}
          getKey={(i) => runs[i].id}
          renderRow={(i) => <HistoryEntry run={runs[i]} selected={runs[i].id === selectedId} onSelect={onSelect} />}
        />
      )}
    </section>
  );
}
