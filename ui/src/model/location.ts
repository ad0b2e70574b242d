import type { Collection } from './types';
import { findFolderHit, walkCollection } from './tree';

export const LOCATION_SEPARATOR = ' \u203A ';

/** "Collection › Folder › Subfolder" for a request; the collection name alone at the root. */
export function requestLocationText(collections: Collection[], requestId: string): string | null {
  for (const c of collections) {
    for (const w of walkCollection(c)) {
      if (w.request.id === requestId) return [c.name ?? '', ...w.folderPath].join(LOCATION_SEPARATOR);
    }
  }
  return null;
}

/** The collection's name followed by the folder's ancestors. */
export function folderLocationText(collections: Collection[], folderId: string): string | null {
  for (const c of collections) {
    const hit = findFolderHit(c.folders, folderId);
    if (hit) return [c.name ?? '', ...hit.ancestors.map((f) => f.name)].join(LOCATION_SEPARATOR);
  }
  return null;
}
