import type { Collection } from '../../model/types';

// The tab bar's own order: request tab ids and the keys of the special tabs in one list.

export const VAULT_KEY = 'vault';
export const WORKSPACE_PAGE_KEY = 'manage-workspace';
export const COLLECTION_PREFIX = 'collection:';

export const isSpecialKey = (key: string): boolean =>
  key === VAULT_KEY || key === WORKSPACE_PAGE_KEY || key.startsWith(COLLECTION_PREFIX);

export const collectionKey = (collectionId: string): string => COLLECTION_PREFIX + collectionId;

/**
 * Keeps the special keys that are open and the request tab ids that still exist, in their order, and
 * appends what is new (request tabs in their own order, then special tabs) at the end. Returns the
 * same list when nothing changed.
 */
export function reconcileTabBarOrder(order: readonly string[], requestTabIds: readonly string[], specialTabs: readonly string[]): string[] {
  const tabs = new Set(requestTabIds);
  const specials = new Set(specialTabs);
  const seen = new Set<string>();
  const out: string[] = [];
  for (const key of order) {
    if (seen.has(key)) continue;
    if (isSpecialKey(key) ? specials.has(key) : tabs.has(key)) {
      out.push(key);
      seen.add(key);
    }
  }
  for (const id of requestTabIds) if (!seen.has(id)) (out.push(id), seen.add(id));
  for (const key of specialTabs) if (!seen.has(key)) (out.push(key), seen.add(key));
  if (out.length === order.length && out.every((k, i) => k === order[i])) return order as string[];
  return out;
}

/** The keys the bar draws: a collection page whose collection is gone is left out. */
export function visibleTabBarKeys(order: readonly string[], collections: readonly Pick<Collection, 'id'>[]): string[] {
  const ids = new Set(collections.map((c) => c.id));
  return order.filter((k) => !k.startsWith(COLLECTION_PREFIX) || ids.has(k.slice(COLLECTION_PREFIX.length)));
}
