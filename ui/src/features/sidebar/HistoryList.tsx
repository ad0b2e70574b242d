import { useMemo, useState } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useAppSelector } from '../../store/hooks';
import { MethodBadge, methodText } from '../../components/MethodBadge';
import type { HistoryEntry, Request } from '../../model/types';
import { groupHistory, historyTime } from './historyGroups';
import { openRequest } from './treeActions';

/** The sent requests, grouped by local day, newest first. */
export function HistoryList({ search }: { search: string }) {
  const entries = useAppSelector((s) => s.history.requests);
  const showTime = useAppSelector((s) => s.settings.showHistoryTimestamp);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const groups = useMemo(() => groupHistory(entries, search), [entries, search]);

  if (groups.length === 0) {
    return (
      <div className="sidebar-empty" role="status">
        {search.trim() ? 'No matching history.' : 'Requests you send will appear here.'}
      </div>
    );
  }
  const toggle = (key: string) =>
    setCollapsed((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  const open = (e: HistoryEntry) => {
    const { timestamp: _t, ...request } = e;
    openRequest(request as Request);
  };
  return (
    <div className="history-list" role="list" aria-label="History">
      {groups.map((g) => {
        const isCollapsed = collapsed.has(g.key);
        return (
          <div key={g.key} className="history-group" role="listitem">
            <button
              type="button"
              className="history-heading"
              aria-expanded={!isCollapsed}
              title={isCollapsed ? 'Expand' : 'Collapse'}
              onClick={() => toggle(g.key)}
            >
              {isCollapsed ? <ChevronRight size={14} aria-hidden="true" /> : <ChevronDown size={14} aria-hidden="true" />}
              {g.heading}
            </button>
            {!isCollapsed && (
              <ul className="history-entries" aria-label={g.heading}>
                {g.entries.map((e) => (
                  <li key={e.id}>
                    <button
                      type="button"
                      className="history-row"
                      aria-label={[showTime && historyTime(e.timestamp), methodText(e.method), e.name].filter(Boolean).join(' ')}
                      onClick={() => open(e)} onDoubleClick={() => open(e)}>
                      {showTime && <span className="history-time">{historyTime(e.timestamp)}</span>}{' '}
                      <MethodBadge method={e.method} small />{' '}
                      <span className="history-name">{e.name}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        );
      })}
    </div>
  );
}
