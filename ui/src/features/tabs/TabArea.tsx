import { useMemo, useRef, type ReactNode } from 'react';
import { useAppSelector } from '../../store/hooks';
import { touchRecent } from './viewCache';
import { RequestTabView } from './RequestTabView';

/**
 * The views of the five most recently active request tabs stay mounted (only the active one shown),
 * so switching back to one keeps its editors as they were; an older tab is rebuilt from the store.
 */
export function TabArea({ startPage }: { startPage?: ReactNode }) {
  const tabOrder = useAppSelector((s) => s.tabs.tabOrder);
  const activeTabId = useAppSelector((s) => s.tabs.activeTabId);
  const recentRef = useRef<string[]>([]);
  const recent = useMemo(() => {
    const next = touchRecent(recentRef.current, activeTabId, new Set(tabOrder));
    recentRef.current = next;
    return next;
  }, [activeTabId, tabOrder]);

  if (tabOrder.length === 0 || !activeTabId) return <>{startPage ?? null}</>;
  // A stable order in the page, so that activating a tab does not move the mounted views around.
  const mounted = [...recent].sort();
  return (
    <div className="tab-area">
      {mounted.map((id) => (
        <div key={id} className="tab-view" hidden={id !== activeTabId} data-tab-view={id}>
          <RequestTabView tabId={id} />
        </div>
      ))}
    </div>
  );
}
