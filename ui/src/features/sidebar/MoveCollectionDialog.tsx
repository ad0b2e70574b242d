import { useEffect, useState } from 'react';
import { Briefcase, Search } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { moveCollectionToWorkspace } from '../../store/slices/collectionsSlice';
import { getShell, setShell } from '../../store/shell';
import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { notify } from '../../components/toast';

/** Moves a collection to another workspace. */
export function MoveCollectionDialog({ collectionId, onClose }: { collectionId: string | null; onClose: () => void }) {
  const dispatch = useAppDispatch();
  const collection = useAppSelector((s) => s.collections.collections.find((c) => c.id === collectionId));
  const workspaces = useAppSelector((s) => s.workspaces.list);
  const activeId = useAppSelector((s) => s.workspaces.activeId);
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);
  useEffect(() => {
    setSearch('');
    setChosen(null);
  }, [collectionId]);
  if (!collectionId || !collection) return null;
  const others = workspaces.filter((w) => w.id !== activeId);
  const needle = search.trim().toLowerCase();
  const shown = needle ? others.filter((w) => (w.name ?? '').toLowerCase().includes(needle)) : others;
  const move = () => {
    if (!chosen) return;
    const target = workspaces.find((w) => w.id === chosen);
    dispatch(moveCollectionToWorkspace({ collectionId, workspaceId: chosen }));
    if (chosen !== activeId) {
      const key = `collection:${collectionId}`;
      const s = getShell();
      if (s.activeView === key) setShell({ activeView: 'tabs' });
      notify.success(`Moved "${collection.name}" to ${target?.name ?? 'another workspace'}`, 3000);
    }
    onClose();
  };
  return (
    <Dialog open onClose={onClose} ariaLabel="Move Collection" title="Move Collection" width={460}>
      <p className="picker-description">
        Move "{collection.name}" to another workspace. You can find it in the target workspace's sidebar after moving. Note that, any pinned environments won't be
        moved.
      </p>
      <div className="picker-search">
        <Search size={14} aria-hidden="true" />
        <input className="text-input" type="search" aria-label="Search workspaces" placeholder="Search workspaces" value={search} data-autofocus onChange={(e) => setSearch(e.target.value)} />
      </div>
      <div className="picker-list" role="listbox" aria-label="Workspaces">
        {shown.length === 0 && <div className="picker-empty">{needle ? `No matches for "${search}"` : 'No other workspaces available.'}</div>}
        {shown.map((w) => (
          <div
            key={w.id}
            role="option"
            tabIndex={0}
            aria-selected={chosen === w.id}
            className={['picker-item', chosen === w.id && 'picker-item-chosen'].filter(Boolean).join(' ')}
            onClick={() => setChosen(w.id)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                setChosen(w.id);
              }
            }}
          >
            <Briefcase size={14} aria-hidden="true" />
            <span className="picker-item-name">{w.name}</span>
          </div>
        ))}
      </div>
      <div className="dialog-actions">
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!chosen} onClick={move}>
          Move Collection
        </Button>
      </div>
    </Dialog>
  );
}
