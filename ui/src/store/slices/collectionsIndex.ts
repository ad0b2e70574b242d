import { isDraft, original } from '@reduxjs/toolkit';
import type { Collection, Folder, Request } from '../../model/types';
import type { FolderHit, RequestHit } from '../../model/tree';

/**
 * Where a request or folder lives. Items at a collection's root (requests) or top level (folders) name their
 * collection; items inside a folder name that folder only, so moving a folder touches one entry however much
 * it holds.
 */
interface Place {
  collectionId: string | null;
  parent: string | null;
}

/**
 * Request id and folder id to their place, kept in step by the reducers that add, move, duplicate and delete,
 * so that an edit walks only the path down to its item. Ids seen more than once are looked up by walking the
 * tree as before (first match in walk order); so is everything while two collections share an id.
 */
export class PlaceIndex {
  readonly requests = new Map<string, Place>();
  readonly folders = new Map<string, Place>();
  readonly dupes = new Set<string>();
  sharedCollectionIds = false;
  /** The slice state this index describes; any other state gets its own index built. */
  owner: unknown = null;
  /** Set by a change during one reducer run. */
  changed = false;
  /** Set when a lookup found the index wrong; it is then built again. */
  stale = false;

  static build(collections: readonly Collection[]): PlaceIndex {
    const index = new PlaceIndex();
    const seen = new Set<string>();
    for (const c of collections) {
      if (seen.has(c.id)) index.sharedCollectionIds = true;
      seen.add(c.id);
      index.addCollection(c);
    }
    index.changed = false;
    return index;
  }

  private put(map: Map<string, Place>, id: string, place: Place) {
    this.changed = true;
    if (map.has(id)) {
      this.dupes.add(id);
      return;
    }
    map.set(id, place);
  }

  addRequest(id: string, collectionId: string, folderId: string | null | undefined) {
    this.put(this.requests, id, folderId ? { collectionId: null, parent: folderId } : { collectionId, parent: null });
  }

  /** A folder with everything inside it, at the top level of the collection or inside `parentId`. */
  addFolderTree(folder: Folder, collectionId: string, parentId: string | null | undefined) {
    this.put(this.folders, folder.id, parentId ? { collectionId: null, parent: parentId } : { collectionId, parent: null });
    for (const r of folder.requests ?? []) this.addRequest(r.id, collectionId, folder.id);
    for (const sub of folder.folders ?? []) this.addFolderTree(sub, collectionId, folder.id);
  }

  addCollection(c: Collection) {
    for (const r of c.requests ?? []) this.addRequest(r.id, c.id, null);
    for (const f of c.folders ?? []) this.addFolderTree(f, c.id, null);
  }

  removeRequest(id: string) {
    this.changed = true;
    if (!this.dupes.has(id)) this.requests.delete(id);
  }

  removeFolderTree(folder: Folder) {
    this.changed = true;
    if (!this.dupes.has(folder.id)) this.folders.delete(folder.id);
    for (const r of folder.requests ?? []) this.removeRequest(r.id);
    for (const sub of folder.folders ?? []) this.removeFolderTree(sub);
  }

  removeCollection(c: Collection) {
    for (const r of c.requests ?? []) this.removeRequest(r.id);
    for (const f of c.folders ?? []) this.removeFolderTree(f);
  }

  /** A request or folder that stays the same item in a new place. */
  moveRequest(id: string, collectionId: string, folderId: string | null | undefined) {
    if (this.dupes.has(id)) return;
    this.changed = true;
    this.requests.set(id, folderId ? { collectionId: null, parent: folderId } : { collectionId, parent: null });
  }

  moveFolder(id: string, collectionId: string, parentId: string | null | undefined) {
    if (this.dupes.has(id)) return;
    this.changed = true;
    this.folders.set(id, parentId ? { collectionId: null, parent: parentId } : { collectionId, parent: null });
  }

  /** True when the index answers for this id; otherwise the caller walks the tree. */
  knows(id: string): boolean {
    return !this.sharedCollectionIds && !this.dupes.has(id);
  }

  /** Folder ids from the top level down to `folderId`, with the collection; null when it is not held. */
  folderPath(folderId: string): { collectionId: string; path: string[] } | null {
    const path: string[] = [];
    let id: string | null = folderId;
    while (id !== null) {
      const place = this.folders.get(id);
      // A cycle can only come from a broken index; treat the folder as unknown.
      if (!place || path.length > this.folders.size) return null;
      path.push(id);
      if (place.parent === null) {
        path.reverse();
        return place.collectionId === null ? null : { collectionId: place.collectionId, path };
      }
      id = place.parent;
    }
    return null;
  }

  /** The collection that holds the request, or null when the index has no place for it. */
  collectionOfRequest(id: string): string | null {
    const place = this.requests.get(id);
    if (!place) return null;
    if (place.parent === null) return place.collectionId;
    return this.folderPath(place.parent)?.collectionId ?? null;
  }

  /** True when `folderId` is `ancestorId` itself or lies anywhere below it. */
  isWithin(folderId: string, ancestorId: string): boolean {
    return this.folderPath(folderId)?.path.includes(ancestorId) ?? false;
  }
}

/**
 * Freezes the containers of a slice state: the state, the list, each collection, its folders and the lists of
 * requests and folders, but not the requests themselves. The toolkit deep-freezes a changed copy whose
 * original is not frozen, so an edit of a freshly loaded tree would first freeze all of it; with the
 * containers frozen an edit freezes only the copies on its path and the values it puts in.
 */
export function freezeContainers(state: { collections: readonly Collection[] }): void {
  const folders = (list: readonly Folder[] | undefined) => {
    if (!list || Object.isFrozen(list)) return;
    for (const f of list) {
      folders(f.folders);
      if (f.requests) Object.freeze(f.requests);
      Object.freeze(f);
    }
    Object.freeze(list);
  };
  for (const c of state.collections) {
    if (Object.isFrozen(c)) continue;
    folders(c.folders);
    if (c.requests) Object.freeze(c.requests);
    Object.freeze(c);
  }
  Object.freeze(state.collections);
  Object.freeze(state);
}

/** The position of the item with that id; searched on the plain original of a draft list, then checked. */
export function indexOfId<T extends { id: string }>(list: T[], id: string): number {
  const base = isDraft(list) ? (original(list as never) as T[] | undefined) : list;
  if (base) {
    const i = base.findIndex((x) => x.id === id);
    // The draft may have been changed earlier in the same reducer; then its positions differ.
    if (i >= 0 && i < list.length && list[i].id === id) return i;
    if (base === list) return -1;
  }
  return list.findIndex((x) => x.id === id);
}

/** Follows folder ids down from a collection's top level. */
export function descend(collection: Collection, path: string[]): { folder: Folder; siblings: Folder[]; index: number; ancestors: Folder[] } | null {
  let siblings = collection.folders ?? [];
  const ancestors: Folder[] = [];
  let folder: Folder | null = null;
  let index = -1;
  for (let k = 0; k < path.length; k++) {
    if (folder) {
      ancestors.push(folder);
      siblings = folder.folders ?? [];
    }
    index = indexOfId(siblings, path[k]);
    if (index < 0) return null;
    folder = siblings[index];
  }
  return folder ? { folder, siblings, index, ancestors } : null;
}

/** The folder hit inside one collection, through the index. Undefined: the index cannot answer. */
export function folderHitVia(index: PlaceIndex, collection: Collection, folderId: string): FolderHit | null | undefined {
  if (!index.knows(folderId)) return undefined;
  const found = index.folderPath(folderId);
  if (!found) return index.folders.has(folderId) ? undefined : null;
  if (found.collectionId !== collection.id) return null;
  const hit = descend(collection, found.path);
  return hit ?? undefined;
}

/** The request hit inside one collection, through the index. Undefined: the index cannot answer. */
export function requestHitVia(index: PlaceIndex, collection: Collection, requestId: string): RequestHit | null | undefined {
  if (!index.knows(requestId)) return undefined;
  const place = index.requests.get(requestId);
  if (!place) return null;
  let folder: Folder | null = null;
  if (place.parent !== null) {
    const found = index.folderPath(place.parent);
    if (!found) return undefined;
    if (found.collectionId !== collection.id) return null;
    const hit = descend(collection, found.path);
    if (!hit) return undefined;
    folder = hit.folder;
  } else if (place.collectionId !== collection.id) {
    return null;
  }
  const siblings: Request[] = folder ? (folder.requests ?? []) : (collection.requests ?? []);
  const i = indexOfId(siblings, requestId);
  if (i < 0) return undefined;
  return { request: siblings[i], siblings, index: i, folder };
}
