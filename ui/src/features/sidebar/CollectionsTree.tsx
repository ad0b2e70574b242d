import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { shallowEqual } from 'react-redux';
import { Bookmark, BookmarkCheck, ChevronDown, ChevronRight, FileText, Folder as FolderIcon, FolderOpen, Hexagon, Library, MoreHorizontal, Plus } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectActiveTab, selectActiveWorkspaceCollections, selectDirtyRequestIds } from '../../store/selectors';
import { renameCollection, renameFolder, renameRequest, toggleCollectionFavorite } from '../../store/slices/collectionsSlice';
import { VirtualList, type VirtualListHandle } from '../../components/VirtualList';
import { MethodBadge, methodText } from '../../components/MethodBadge';
import { openCollectionPage } from '../tabs';
import { filterCollections, flattenTree, treeKey, type TreeRow } from './treeModel';
import type { MenuTarget } from './itemMenu';
import { addNewRequest, openExample, openFolder, openRequest, openRequestInNewTab, toggleExpansion } from './treeActions';

export const ROW_HEIGHT = 28;

export interface Editing {
  type: 'collection' | 'folder' | 'request';
  id: string;
  value: string;
  collectionId: string;
}

interface Props {
  search: string;
  editing: Editing | null;
  setEditing: (e: Editing | null) => void;
  openMenu: (target: MenuTarget, at: { x: number; y: number }) => void;
}

const rowDomId = (key: string) => `tree-${key.replace(/[^A-Za-z0-9_-]/g, '_')}`;
const isMod = (e: KeyboardEvent) => e.ctrlKey || e.metaKey;

function targetOf(row: TreeRow): MenuTarget | null {
  if (row.kind === 'collection') return { type: 'collection', id: row.id, name: row.collection.name };
  if (row.kind === 'folder') return { type: 'folder', id: row.id, name: row.folder.name, folder: row.folder };
  if (row.kind === 'request') return { type: 'request', id: row.id, name: row.request.name, request: row.request };
  return null;
}

/** The collection tree of the active workspace: one virtual list of rows, usable by keyboard. */
export function CollectionsTree({ search, editing, setEditing, openMenu }: Props) {
  const collections = useAppSelector(selectActiveWorkspaceCollections);
  const openSections = useAppSelector((s) => s.settings.sidebarOpenSections);
  const dirty = useAppSelector(selectDirtyRequestIds, shallowEqual);
  // Primitive values only: editing a tab must not re-render the tree.
  const activeRequestId = useAppSelector((s) => {
    const t = selectActiveTab(s);
    return t && !t.exampleId && !t.folderTabId ? t.requestId ?? null : null;
  });
  const activeExampleId = useAppSelector((s) => selectActiveTab(s)?.exampleId ?? null);
  const [openExamples, setOpenExamples] = useState<ReadonlySet<string>>(() => new Set());
  const filtered = useMemo(() => filterCollections(collections, search), [collections, search]);
  const rows = useMemo(() => flattenTree(filtered, { openSections, search, openExamples }), [filtered, openSections, search, openExamples]);
  const list = useRef<VirtualListHandle>(null);
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const focusIndex = focusKey ? rows.findIndex((r) => r.key === focusKey) : -1;


  const toggleExamples = useCallback((requestId: string) => {
    setOpenExamples((prev) => {
      const next = new Set(prev);
      if (next.has(requestId)) next.delete(requestId);
      else next.add(requestId);
      return next;
    });
  }, []);

  const activate = useCallback(
    (row: TreeRow, how: 'click' | 'enter') => {
      if (row.kind === 'collection') {
        if (how === 'click') toggleExpansion(row.id, 'collection');
        openCollectionPage(row.id);
      } else if (row.kind === 'folder') {
        if (how === 'click') toggleExpansion(row.id, 'folder');
        openFolder(row.folder, row.collectionId);
      } else if (row.kind === 'request') openRequest(row.request);
      else if (row.kind === 'example') openExample(row.request, row.example);
    },
    [],
  );

  const menuFor = useCallback(
    (row: TreeRow, at: { x: number; y: number }) => {
      const t = targetOf(row);
      if (!t) return;
      if (row.kind === 'collection') openCollectionPage(row.id);
      openMenu(t, at);
    },
    [openMenu],
  );

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.target !== e.currentTarget) return;
    const row = rows[focusIndex];
    if (e.key === 'Enter' && e.shiftKey && isMod(e)) {
      e.preventDefault();
      e.stopPropagation();
      if (row?.kind === 'request') openRequestInNewTab(row.request);
      return;
    }
    if (isMod(e) || e.altKey) return;
    const r = treeKey(rows, focusIndex, e.key, e.shiftKey);
    if (!r) return;
    e.preventDefault();
    e.stopPropagation();
    const target = rows[r.index];
    if (!target) return;
    if (r.type === 'focus') {
      setFocusKey(target.key);
      list.current?.scrollToIndex(r.index);
    } else if (r.type === 'toggle') {
      if (target.kind === 'collection' || target.kind === 'folder') toggleExpansion(target.id, target.kind);
      else if (target.kind === 'request') toggleExamples(target.id);
    } else if (r.type === 'open') {
      activate(target, 'enter');
    } else if (r.type === 'menu') {
      list.current?.scrollToIndex(r.index);
      const node = document.getElementById(rowDomId(target.key));
      const rect = node?.getBoundingClientRect();
      menuFor(target, rect ? { x: rect.left + 24, y: rect.bottom } : { x: 40, y: 120 });
    }
  };

  // The focused row goes when it leaves the tree (collapsed parent, deleted item).
  useEffect(() => {
    if (focusKey && focusIndex < 0) setFocusKey(null);
  }, [focusKey, focusIndex]);

  if (rows.length === 0) {
    return (
      <div className="sidebar-empty" role="status">
        {search.trim()
          ? 'No matches.'
          : 'No collections yet. Create a new collection to build and group your requests, or use import option to import requests.'}
      </div>
    );
  }

  const renderRow = (i: number) => {
    const row = rows[i]!;
    return (
      <TreeRowView
        row={row}
        focused={i === focusIndex}
        activeRequestId={activeRequestId}
        activeExampleId={activeExampleId}
        dirty={row.kind === 'request' ? !!dirty[row.id] : false}
        editing={editing && 'id' in row && row.kind === editing.type && row.id === editing.id ? editing : null}
        setEditing={setEditing}
        onFocusRow={setFocusKey}
        onActivate={activate}
        onMenu={menuFor}
        onToggleExamples={toggleExamples}
      />
    );
  };

  return (
    <VirtualList
      ref={list}
      className="tree"
      role="tree"
      ariaLabel="Collections"
      tabIndex={0}
      count={rows.length}
      estimateSize={() => ROW_HEIGHT}
      getKey={(i) => rows[i]!.key}
      renderRow={renderRow}
      overscan={10}
      onKeyDown={onKeyDown}
      ariaActivedescendant={focusIndex >= 0 ? rowDomId(rows[focusIndex]!.key) : undefined}
    />
  );
}

interface RowProps {
  row: TreeRow;
  focused: boolean;
  activeRequestId: string | null;
  activeExampleId: string | null;
  dirty: boolean;
  editing: Editing | null;
  setEditing: (e: Editing | null) => void;
  onFocusRow: (key: string) => void;
  onActivate: (row: TreeRow, how: 'click' | 'enter') => void;
  onMenu: (row: TreeRow, at: { x: number; y: number }) => void;
  onToggleExamples: (requestId: string) => void;
}

const TreeRowView = memo(function TreeRowView({
  row,
  focused,
  activeRequestId,
  activeExampleId,
  dirty,
  editing,
  setEditing,
  onFocusRow,
  onActivate,
  onMenu,
  onToggleExamples,
}: RowProps) {
  const dispatch = useAppDispatch();
  const indent = { paddingLeft: 8 + row.depth * 14 };
  if (row.kind === 'empty') {
    return (
      <div className="tree-row tree-empty" style={indent} role="none">
        <span className="tree-empty-text">{row.text}</span>
        <button type="button" className="link-button" tabIndex={-1} onClick={() => addNewRequest(row.collectionId, row.folderId)}>
          <Plus size={12} aria-hidden="true" /> Add a request
        </button>
      </div>
    );
  }
  const name = row.kind === 'collection' ? row.collection.name : row.kind === 'folder' ? row.folder.name : row.kind === 'request' ? row.request.name : row.example.name;
  // A request row is named as it reads: the method badge's text, then the name.
  const accessibleName = row.kind === 'request' && row.request.requestType !== 'graphql' ? `${methodText(row.request.method)} ${name}` : name;
  const selected = (row.kind === 'request' && row.id === activeRequestId) || (row.kind === 'example' && row.id === activeExampleId);
  const expanded = row.kind === 'collection' || row.kind === 'folder' ? row.expanded : row.kind === 'request' && row.expanded !== null ? row.expanded : undefined;

  const onClick = (e: MouseEvent) => {
    // Only the primary button: some engines also send a click for the context-menu button.
    if (e.button !== 0) return;
    onFocusRow(row.key);
    if (editing) return;
    (e.currentTarget.closest('[role="tree"]') as HTMLElement | null)?.focus({ preventScroll: true });
    if (e.detail > 1 && (row.kind === 'collection' || row.kind === 'folder')) return; // a double click toggles once
    onActivate(row, 'click');
  };
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    onFocusRow(row.key);
    if (row.kind !== 'example') onMenu(row, { x: e.clientX, y: e.clientY });
  };
  const moreButton = (
    <button
      type="button"
      className="tree-more icon-btn icon-btn-sm"
      aria-label="More actions"
      tabIndex={-1}
      onClick={(e) => {
        e.stopPropagation();
        onFocusRow(row.key);
        const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
        onMenu(row, { x: r.left, y: r.bottom + 2 });
      }}
    >
      <MoreHorizontal size={14} aria-hidden="true" />
    </button>
  );

  let label = (
    <span className="tree-name" title={name}>
      {name}
    </span>
  );
  if (editing) {
    const renameLabel = editing.type === 'collection' ? 'Rename collection' : editing.type === 'folder' ? 'Rename folder' : 'Rename request';
    label = <RenameField label={renameLabel} editing={editing} setEditing={setEditing} onCommit={(value) => commitRename(dispatch, editing, value)} />;
  }

  const chevron = (onToggle: () => void, open: boolean) => (
    <button
      type="button"
      className="tree-chevron"
      aria-label={open ? 'Collapse' : 'Expand'}
      tabIndex={-1}
      onClick={(e) => {
        e.stopPropagation();
        onFocusRow(row.key);
        onToggle();
      }}
    >
      {open ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
    </button>
  );

  return (
    <div
      id={`tree-${row.key.replace(/[^A-Za-z0-9_-]/g, '_')}`}
      role="treeitem"
      aria-label={accessibleName}
      aria-level={row.depth + 1}
      aria-expanded={expanded}
      aria-selected={selected}
      className={['tree-row', `tree-${row.kind}`, selected && 'tree-row-selected', focused && 'tree-row-focused'].filter(Boolean).join(' ')}
      style={indent}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      {row.kind === 'collection' && (
        <>
          {chevron(() => toggleExpansion(row.id, 'collection'), row.expanded)}
          <Library size={14} aria-hidden="true" className="tree-icon" />
          {label}
          <button
            type="button"
            className="tree-bookmark icon-btn icon-btn-sm"
            aria-label={row.collection.isFavorite ? 'Remove bookmark' : 'Add bookmark'}
            aria-pressed={!!row.collection.isFavorite}
            tabIndex={-1}
            onClick={(e) => {
              e.stopPropagation();
              dispatch(toggleCollectionFavorite({ id: row.id }));
            }}
          >
            {row.collection.isFavorite ? <BookmarkCheck size={14} aria-hidden="true" /> : <Bookmark size={14} aria-hidden="true" />}
          </button>
          {moreButton}
        </>
      )}
      {row.kind === 'folder' && (
        <>
          {chevron(() => toggleExpansion(row.id, 'folder'), row.expanded)}
          {row.expanded ? <FolderOpen size={14} aria-hidden="true" className="tree-icon" /> : <FolderIcon size={14} aria-hidden="true" className="tree-icon" />}
          {label}
          {moreButton}
        </>
      )}
      {row.kind === 'request' && (
        <>
          {row.expanded !== null ? chevron(() => onToggleExamples(row.id), row.expanded) : <span className="tree-chevron-space" />}
          {row.request.requestType === 'graphql' ? <Hexagon size={14} aria-label="GraphQL" className="tree-icon tree-graphql" /> : <MethodBadge method={row.request.method} small />}
          {/* Not drawn in the flex row; keeps the badge's word apart from the name in the text read. */}
          {' '}
          {label}
          {dirty && <span className="tree-dirty" role="img" title="Unsaved changes" aria-label="Unsaved changes" />}
          {moreButton}
        </>
      )}
      {row.kind === 'example' && (
        <>
          <span className="tree-chevron-space" />
          <FileText size={14} aria-hidden="true" className="tree-icon" />
          {label}
        </>
      )}
    </div>
  );
});

function commitRename(dispatch: ReturnType<typeof useAppDispatch>, editing: Editing, value: string): void {
  const name = value.trim();
  if (!name) return;
  if (editing.type === 'collection') dispatch(renameCollection({ id: editing.id, name }));
  else if (editing.type === 'folder') dispatch(renameFolder({ collectionId: editing.collectionId, folderId: editing.id, name }));
  else dispatch(renameRequest({ id: editing.id, name }));
}

function RenameField({
  label,
  editing,
  setEditing,
  onCommit,
}: {
  label: string;
  editing: Editing;
  setEditing: (e: Editing | null) => void;
  onCommit: (value: string) => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(ref.current?.value ?? editing.value);
    setEditing(null);
    // Back to the tree so the keys keep working.
    (document.querySelector('[role="tree"]') as HTMLElement | null)?.focus();
  };
  return (
    <input
      ref={ref}
      className="tree-rename"
      aria-label={label}
      defaultValue={editing.value}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          finish(true);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}
