import './smallDialogs.css';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ChevronRight, Folder as FolderIcon, Library, Plus, Search } from 'lucide-react';
import { Dialog } from './Dialog';
import { Button } from './Button';
import { MethodBadge } from './MethodBadge';
import { findFolder } from '../model/tree';
import type { Collection, Folder, Request } from '../model/types';

export interface PickedLocation {
  collectionId: string;
  folderId?: string;
}

interface Props {
  open: boolean;
  title: string;
  description?: ReactNode;
  /** Content above the target line (e.g. a name field). */
  above?: ReactNode;
  targetLabel: string;
  submitLabel: string;
  searchPlaceholder?: string;
  /** Lists requests (greyed out) beside the folders. */
  showRequests?: boolean;
  /** Offers "New collection" / "New folder". */
  allowCreate?: boolean;
  /** Folders that cannot be entered (e.g. the folder being moved and everything below it). */
  isFolderDisabled?: (folder: Folder) => boolean;
  onSubmit: (place: PickedLocation) => void;
  onClose: () => void;
}

/** What the picker walks through and where it creates: the active workspace, from the page. */
export interface LocationSource {
  collections: Collection[];
  workspaceName?: string;
  createCollection(name: string): void;
  createFolder(collectionId: string, parentFolderId: string | null, name: string): void;
}

export type LocationPickerProps = Props & { source: LocationSource };

type Entry =
  | { kind: 'collection'; item: Collection; hasChildren: boolean }
  | { kind: 'folder'; item: Folder; hasChildren: boolean; disabled: boolean }
  | { kind: 'request'; item: Request };

/** Picks a collection or a folder inside one, by walking down from the workspace. */
export function LocationPicker({
  open,
  title,
  description,
  above,
  targetLabel,
  submitLabel,
  searchPlaceholder = 'Search for collection or folder',
  showRequests = false,
  allowCreate = false,
  isFolderDisabled,
  onSubmit,
  onClose,
  source,
}: LocationPickerProps) {
  const { collections } = source;
  const [collectionId, setCollectionId] = useState<string | null>(null);
  const [folderPath, setFolderPath] = useState<string[]>([]);
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState<string | null>(null);
  const createRef = useRef<HTMLInputElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  // The clicked item leaves the page when a level is entered: keep the focus in the dialog.
  const keepFocus = () => requestAnimationFrame(() => searchRef.current?.focus({ preventScroll: true }));

  useEffect(() => {
    if (!open) return;
    setCollectionId(null);
    setFolderPath([]);
    setSearch('');
    setCreating(null);
  }, [open]);

  const collection = collectionId ? collections.find((c) => c.id === collectionId) ?? null : null;
  // The crumbs that still exist; a folder deleted meanwhile ends the path there.
  const crumbs = useMemo(() => {
    const out: Folder[] = [];
    if (!collection) return out;
    for (const id of folderPath) {
      const f = findFolder(collection, id);
      if (!f) break;
      out.push(f);
    }
    return out;
  }, [collection, folderPath]);
  const folder = crumbs.length ? crumbs[crumbs.length - 1] : null;

  const entries: Entry[] = useMemo(() => {
    if (!collection) return collections.map((c) => ({ kind: 'collection' as const, item: c, hasChildren: (c.folders ?? []).length > 0 }));
    const folders = (folder ? folder.folders : collection.folders) ?? [];
    const requests = (folder ? folder.requests : collection.requests) ?? [];
    return [
      ...folders.map((f) => ({ kind: 'folder' as const, item: f, hasChildren: (f.folders ?? []).length > 0, disabled: !!isFolderDisabled?.(f) })),
      ...(showRequests ? requests.map((r) => ({ kind: 'request' as const, item: r })) : []),
    ];
  }, [collections, collection, folder, showRequests, isFolderDisabled]);

  const needle = search.trim().toLowerCase();
  const shown = needle ? entries.filter((e) => (e.item.name ?? '').toLowerCase().includes(needle)) : entries;

  const enterCollection = (id: string) => {
    setCollectionId(id);
    setFolderPath([]);
    setSearch('');
    setCreating(null);
    keepFocus();
  };
  const enterFolder = (id: string) => {
    setFolderPath(crumbs.map((f) => f.id).concat(id));
    setSearch('');
    setCreating(null);
    keepFocus();
  };

  const create = () => {
    const name = (creating ?? '').trim();
    if (!name) return;
    if (!collection) source.createCollection(name);
    else source.createFolder(collection.id, folder?.id ?? null, name);
    setCreating(null);
    keepFocus();
  };

  const emptyText = needle ? `No matches for "${search}"` : collection ? 'No folders here.' : 'No collections found.';

  return (
    <Dialog open={open} onClose={onClose} ariaLabel={title} title={title} width={520} className="location-picker">
      {description && <p className="picker-description">{description}</p>}
      {above}
      <div className="picker-target">
        <span className="picker-target-label">{targetLabel}</span>
        <nav aria-label="Location" className="picker-crumbs">
          <button
            type="button"
            className="picker-crumb"
            onClick={() => {
              setCollectionId(null);
              setSearch('');
            }}
          >
            {source.workspaceName ?? 'Workspace'}
          </button>
          {collection && (
            <>
              <span aria-hidden="true">/</span>
              <button type="button" className="picker-crumb" onClick={() => enterCollection(collection.id)}>
                {collection.name}
              </button>
            </>
          )}
          {crumbs.map((f, i) => (
            <span key={f.id} className="picker-crumb-wrap">
              <span aria-hidden="true">/</span>
              <button type="button" className="picker-crumb" onClick={() => setFolderPath(crumbs.slice(0, i + 1).map((x) => x.id))}>
                {f.name}
              </button>
            </span>
          ))}
        </nav>
      </div>
      <div className="picker-search">
        <Search size={14} aria-hidden="true" />
        <input
          ref={searchRef}
          className="text-input"
          type="search"
          aria-label={searchPlaceholder}
          placeholder={searchPlaceholder}
          value={search}
          data-autofocus={above ? undefined : true}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      <ul className="picker-list" role="list" aria-label="Locations">
        {shown.length === 0 && <li className="picker-empty">{emptyText}</li>}
        {shown.map((e) => {
          if (e.kind === 'request') {
            return (
              <li key={`r:${e.item.id}`} className="picker-item picker-item-request" aria-disabled="true">
                <MethodBadge method={e.item.method} small />
                <span className="picker-item-name">{e.item.name}</span>
              </li>
            );
          }
          const disabled = e.kind === 'folder' && e.disabled;
          return (
            <li key={`${e.kind}:${e.item.id}`}>
              <button
                type="button"
                className="picker-item"
                disabled={disabled}
                onClick={() => (e.kind === 'collection' ? enterCollection(e.item.id) : enterFolder(e.item.id))}
              >
                {e.kind === 'collection' ? <Library size={14} aria-hidden="true" /> : <FolderIcon size={14} aria-hidden="true" />}
                <span className="picker-item-name">{e.item.name}</span>
                {e.hasChildren && <ChevronRight size={14} aria-hidden="true" className="picker-chevron" />}
              </button>
            </li>
          );
        })}
      </ul>
      <div className="picker-footer">
        <div className="picker-create">
          {allowCreate && creating === null && (
            <Button variant="ghost" size="sm" icon={<Plus size={14} />} onClick={() => setCreating('')}>
              {collection ? 'New folder' : 'New collection'}
            </Button>
          )}
          {allowCreate && creating !== null && (
            <>
              <input
                ref={createRef}
                autoFocus
                className="text-input"
                aria-label={collection ? 'Name your folder' : 'Name your collection'}
                placeholder={collection ? 'Name your folder' : 'Name your collection'}
                value={creating}
                onChange={(ev) => setCreating(ev.target.value)}
                onKeyDown={(ev) => {
                  if (ev.key === 'Enter') {
                    ev.preventDefault();
                    create();
                  } else if (ev.key === 'Escape') {
                    ev.preventDefault();
                    ev.stopPropagation();
                    setCreating(null);
                  }
                }}
              />
              <Button size="sm" variant="primary" disabled={creating.trim() === ''} onClick={create}>
                Create
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setCreating(null)}>
                Cancel
              </Button>
            </>
          )}
        </div>
        <div className="picker-actions">
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button
            variant="primary"
            disabled={!collection}
            onClick={() => collection && onSubmit(folder ? { collectionId: collection.id, folderId: folder.id } : { collectionId: collection.id })}
          >
            {submitLabel}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
