// The run sequence: one item per request of a collection, in collection order.
import type { Collection } from '../../../model/types';
import { walkCollection } from '../../../model/tree';
import type { RunSequenceItem } from '../types';

export function buildRunSequence(collection: Collection | null | undefined): RunSequenceItem[] {
  if (!collection) return [];
  const out: RunSequenceItem[] = [];
  for (const w of walkCollection(collection)) {
    const id = w.folder ? `${collection.id}-${w.folder.id}-${w.request.id}` : `${collection.id}-${w.request.id}`;
    out.push({ id, request: w.request, folderPath: w.folderPath, enabled: true, position: out.length });
  }
  return out;
}

export function enabledRequestIds(items: RunSequenceItem[]): string[] {
  return items.filter((i) => i.enabled).map((i) => i.request.id);
}
