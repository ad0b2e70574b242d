import type { Collection, Folder, Request } from '../model/types';

// Requests once carried a `settings` member; it is dropped on load. Each helper returns the same object when
// nothing had to go, so callers can tell which rows changed.

export function stripRequest<T extends Request>(request: T): T {
  if (!request || !Object.prototype.hasOwnProperty.call(request, 'settings')) return request;
  const { settings: _dropped, ...rest } = request as T & { settings?: unknown };
  return rest as T;
}

function stripList<T extends Request>(list: T[] | undefined): T[] | undefined {
  if (!list) return list;
  let changed = false;
  const out = list.map((r) => {
    const s = stripRequest(r);
    if (s !== r) changed = true;
    return s;
  });
  return changed ? out : list;
}

function stripFolders(folders: Folder[] | undefined): Folder[] | undefined {
  if (!folders) return folders;
  let changed = false;
  const out = folders.map((f) => {
    const requests = stripList(f.requests);
    const sub = stripFolders(f.folders);
    if (requests === f.requests && sub === f.folders) return f;
    changed = true;
    return { ...f, requests: requests ?? [], folders: sub ?? [] };
  });
  return changed ? out : folders;
}

export function stripCollection(collection: Collection): Collection {
  const requests = stripList(collection.requests);
  const folders = stripFolders(collection.folders);
  if (requests === collection.requests && folders === collection.folders) return collection;
  return { ...collection, requests: requests ?? [], folders: folders ?? [] };
}
