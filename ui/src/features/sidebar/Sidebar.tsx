import './sidebar.css';
import { useCallback, useEffect, useRef, useState } from 'react';
import { History as HistoryIcon, Library, MoreHorizontal, Search, X } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { getStore } from '../../store/store';
import { selectActiveWorkspaceCollections, selectCollectionIndex } from '../../store/selectors';
import { addFolder, importCollection, moveFolder, moveRequest } from '../../store/slices/collectionsSlice';
import { clearHistory } from '../../store/slices/historySlice';
import { setShowHistoryTimestamp } from '../../store/slices/settingsSlice';
import { newCollection } from '../../model/defaults';
import { folderContains } from '../../model/tree';
import type { Folder } from '../../model/types';
import { IconButton } from '../../components/Button';
import { ContextMenu, MenuButton, type MenuItem } from '../../components/Menu';
import { NameDialog } from '../../components/NameDialog';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { LocationDialog } from '../tabs';
import { notify } from '../../components/toast';
import { CollectionsTree, type Editing } from './CollectionsTree';
import { HistoryList } from './HistoryList';
import { MoveCollectionDialog } from './MoveCollectionDialog';
import { buildItemMenu, type MenuTarget } from './itemMenu';
import { filterCollections } from './treeModel';
import { addNewRequest } from './treeActions';
import { GenerateSpecDialog } from '../import-export';

function SpecDialog({ collectionId, onClose }: { collectionId: string; onClose: () => void }) {
  const collection = useAppSelector((s) => s.collections.collections.find((c) => c.id === collectionId));
  return collection ? <GenerateSpecDialog collection={collection} onClose={onClose} /> : null;
}

type OpenDialog =
  | { kind: 'new-folder'; collectionId: string; parentFolderId: string | null }
  | { kind: 'move-item'; target: Extract<MenuTarget, { type: 'folder' | 'request' }>; collectionId: string }
  | { kind: 'move-collection'; collectionId: string }
  | { kind: 'generate-spec'; collectionId: string }
  | { kind: 'clear-history' };

/** The sidebar panel: the collection tree or the history, with search and their menus. */
export function Sidebar() {
  const dispatch = useAppDispatch();
  const section = useAppSelector((s) => (s.settings.sidebarActiveTab === 'history' ? 'history' : 'collections'));
  // Only whether there is any history: a count would redraw the whole sidebar on every send.
  const hasHistory = useAppSelector((s) => s.history.requests.length > 0);
  const showTimestamp = useAppSelector((s) => s.settings.showHistoryTimestamp);
  const [searchOpen, setSearchOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const [menu, setMenu] = useState<{ items: MenuItem[]; at: { x: number; y: number } } | null>(null);
  const searchField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setSearchOpen(false);
    setSearch('');
  }, [section]);
  useEffect(() => {
    if (!searchOpen) return;
    const t = window.setTimeout(() => searchField.current?.focus(), 50);
    return () => window.clearTimeout(t);
  }, [searchOpen]);

  const closeSearch = () => {
    setSearchOpen(false);
    setSearch('');
  };

  const firstListed = () => filterCollections(selectActiveWorkspaceCollections(getStore().getState()), search)[0]?.collection ?? null;

  const moreItems = (): MenuItem[] => {
    if (section === 'history') {
      const items: MenuItem[] = [
        { label: showTimestamp ? 'Hide timestamp' : 'Show timestamp', action: () => dispatch(setShowHistoryTimestamp(!showTimestamp)) },
      ];
      if (hasHistory) items.push({ label: 'Clear history', danger: true, action: () => setDialog({ kind: 'clear-history' }) });
      return items;
    }
    return [
      {
        label: 'New Collection',
        action: () => dispatch(importCollection(newCollection(getStore().getState().workspaces.activeId))),
      },
      {
        label: 'New Folder',
        action: () => {
          const c = firstListed();
          if (!c) notify.error('Create a collection first');
          else setDialog({ kind: 'new-folder', collectionId: c.id, parentFolderId: null });
        },
      },
      { separator: true },
      {
        label: 'New Request',
        action: () => {
          const c = firstListed();
          if (!c) notify.error('Create a collection first');
          else addNewRequest(c.id, null);
        },
      },
    ];
  };

  const openMenu = useCallback((target: MenuTarget, at: { x: number; y: number }) => {
    const items = buildItemMenu(target, {
      rename: (t) => {
        const index = selectCollectionIndex(getStore().getState());
        const collectionId =
          t.type === 'collection' ? t.id : (t.type === 'folder' ? index.folderToCollection.get(t.id) : index.requestToCollection.get(t.id)) ?? '';
        setEditing({ type: t.type, id: t.id, value: t.name, collectionId });
      },
      newFolder: (collectionId, parentFolderId) => setDialog({ kind: 'new-folder', collectionId, parentFolderId }),
      move: (t, collectionId) => {
        if (t.type !== 'collection') setDialog({ kind: 'move-item', target: t, collectionId });
      },
      moveCollection: (collectionId) => setDialog({ kind: 'move-collection', collectionId }),
      generateSpecification: (collectionId) => setDialog({ kind: 'generate-spec', collectionId }),
    });
    setMenu({ items, at });
  }, []);

  const moving = dialog?.kind === 'move-item' ? dialog : null;
  const movingFolder = moving?.target.type === 'folder' ? (moving.target.folder as Folder) : null;
  const isFolderDisabled = useCallback((f: Folder) => (movingFolder ? folderContains(movingFolder, f.id) : false), [movingFolder]);

  const title = section === 'history' ? 'History' : 'Collections';
  return (
    <aside className="sidebar" aria-label="Sidebar">
      <header className="sidebar-header">
        {section === 'history' ? <HistoryIcon size={15} aria-hidden="true" /> : <Library size={15} aria-hidden="true" />}
        <h2 className="sidebar-title">{title}</h2>
        <div className="sidebar-header-actions">
          <IconButton
            size="sm"
            label={searchOpen ? 'Close search' : 'Search'}
            tooltip={searchOpen ? 'Close search' : 'Search'}
            icon={searchOpen ? <X size={14} /> : <Search size={14} />}
            onClick={() => (searchOpen ? closeSearch() : setSearchOpen(true))}
          />
          <MenuButton label="More actions" tooltip="More actions" icon={<MoreHorizontal size={14} />} items={moreItems} />
        </div>
      </header>
      {searchOpen && (
        <div className="sidebar-search">
          <input
            ref={searchField}
            className="text-input"
            type="search"
            aria-label={section === 'history' ? 'Search history…' : 'Search collections…'}
            placeholder={section === 'history' ? 'Search history…' : 'Search collections…'}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.preventDefault();
                closeSearch();
              }
            }}
          />
        </div>
      )}
      <div className="sidebar-body">
        {section === 'history' ? (
          <HistoryList search={search} />
        ) : (
          <CollectionsTree search={search} editing={editing} setEditing={setEditing} openMenu={openMenu} />
        )}
      </div>
      {menu && <ContextMenu items={menu.items} at={menu.at} ariaLabel="Item menu" onClose={() => setMenu(null)} />}
      <NameDialog
        open={dialog?.kind === 'new-folder'}
        title="New Folder"
        label="Folder Name"
        onClose={() => setDialog(null)}
        onSubmit={(name) => {
          if (dialog?.kind === 'new-folder') dispatch(addFolder({ collectionId: dialog.collectionId, parentFolderId: dialog.parentFolderId, name }));
          setDialog(null);
        }}
      />
      <ConfirmDialog
        open={dialog?.kind === 'clear-history'}
        title="Delete history?"
        message="Every sent request in the history will be deleted, in all workspaces. This cannot be undone."
        onClose={() => setDialog(null)}
        onConfirm={() => {
          dispatch(clearHistory());
          setDialog(null);
        }}
      />
      {moving && (
        <LocationDialog
          open
          title={`Move ${moving.target.type === 'folder' ? 'Folder' : 'Request'}`}
          description={`Move "${moving.target.name}" to a new location.`}
          targetLabel="Move to"
          submitLabel="Move"
          showRequests
          allowCreate
          isFolderDisabled={isFolderDisabled}
          onClose={() => setDialog(null)}
          onSubmit={(place) => {
            if (moving.target.type === 'request') {
              dispatch(moveRequest({ requestId: moving.target.id, sourceCollectionId: moving.collectionId, targetCollectionId: place.collectionId, targetFolderId: place.folderId }));
            } else {
              dispatch(moveFolder({ folderId: moving.target.id, sourceCollectionId: moving.collectionId, targetCollectionId: place.collectionId, targetFolderId: place.folderId }));
            }
            setDialog(null);
          }}
        />
      )}
      {dialog?.kind === 'generate-spec' && <SpecDialog collectionId={dialog.collectionId} onClose={() => setDialog(null)} />}
      <MoveCollectionDialog collectionId={dialog?.kind === 'move-collection' ? dialog.collectionId : null} onClose={() => setDialog(null)} />
    </aside>
  );
}
