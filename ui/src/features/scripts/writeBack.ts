// After a single send, the test script's variable writes are kept: environment writes in the active
// environment, collection writes in the request's collection (strings as they are, others as JSON).
import { collectionIdOfRequest, getStore, updateCollection, upsertActiveEnvVariable } from '../../store';
import { newScriptVariable } from '../../model/defaults';
import type { Variable } from '../../model/types';
import { serializeArgument } from '../../workers/script-runtime/console';

type StoreLike = Pick<ReturnType<typeof getStore>, 'dispatch' | 'getState'>;
type Maps = { environment: Record<string, unknown>; collectionVariables: Record<string, unknown> };

export const variableText = (value: unknown): string => (typeof value === 'string' ? value : serializeArgument(value));

/** The entries of `after` that are new or differ from `before`, as text. */
export function changedEntries(before: Record<string, unknown>, after: Record<string, unknown>): { key: string; value: string }[] {
  const out: { key: string; value: string }[] = [];
  for (const key of Object.keys(after)) {
    const value = variableText(after[key]);
    if (!Object.prototype.hasOwnProperty.call(before, key) || variableText(before[key]) !== value) out.push({ key, value });
  }
  return out;
}

/** The collection's rows with the writes applied: the first enabled row of a key takes the value, else a new row. */
export function mergeRows(rows: readonly Variable[], writes: { key: string; value: string }[]): Variable[] {
  const next = rows.map((r) => ({ ...r }));
  for (const { key, value } of writes) {
    const row = next.find((r) => r.key === key && r.enabled !== false);
    if (row) row.value = value;
    else next.push(newScriptVariable(key, value));
  }
  return next;
}

export function writeBackTestScriptVariables(requestId: string, before: Maps, after: Maps, store: StoreLike = getStore()): void {
  const envWrites = changedEntries(before.environment, after.environment);
  const colWrites = changedEntries(before.collectionVariables, after.collectionVariables);
  if (envWrites.length === 0 && colWrites.length === 0) return;
  for (const w of envWrites) store.dispatch(upsertActiveEnvVariable(w));
  if (colWrites.length === 0) return;
  const state = store.getState();
  const id = collectionIdOfRequest(state.collections, requestId);
  const collection = state.collections.collections.find((c) => c.id === id);
  if (!collection) return;
  store.dispatch(updateCollection({ id: collection.id, variables: mergeRows(collection.variables ?? [], colWrites) }));
}
