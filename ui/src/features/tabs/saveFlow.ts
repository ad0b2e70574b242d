import { getStore } from '../../store/store';
import { selectCollectionIndex } from '../../store/selectors';
import { addRequestToCollection, addRequestToFolder, renameRequest, updateRequestInCollection } from '../../store/slices/collectionsSlice';
import { closeTab, markTabAsSaved } from '../../store/slices/tabsSlice';
import { newId } from '../../model/ids';
import type { PickedLocation } from '../../components/LocationPicker';
import { getShell, setShell, useShell, type SaveDialogState } from '../../store/shell';

// The one way a tab is saved: into the collection that holds its request, or through "Save Request"
// when no collection holds it.

export type { SaveDialogState } from '../../store/shell';

/** The "Save Request" dialog's tab, kept with the shell's other dialogs. */
export const getSaveDialog = () => getShell().saveDialog;
export const setSaveDialog = (saveDialog: SaveDialogState | null) => setShell({ saveDialog });
export const useSaveDialog = () => useShell((s) => s.saveDialog);

/** The collection that holds the tab's request, or null. */
export function holdingCollectionId(tabId: string): string | null {
  const state = getStore().getState();
  const tab = state.tabs.tabsById[tabId];
  if (!tab?.requestId || tab.folderTabId) return null;
  return selectCollectionIndex(state).requestToCollection.get(tab.requestId) ?? null;
}

/**
 * Saves a tab. Returns "saved" when it went into its collection, "asking" when the "Save Request"
 * dialog opened, "none" for a tab that cannot be saved (missing, an example or a folder page).
 */
export function saveTab(tabId: string, opts: { closeAfter?: boolean } = {}): 'saved' | 'asking' | 'none' {
  const store = getStore();
  const tab = store.getState().tabs.tabsById[tabId];
  if (!tab || tab.exampleId || tab.folderTabId) return 'none';
  if (holdingCollectionId(tabId)) {
    store.dispatch(updateRequestInCollection({ ...tab.request, id: tab.requestId! }));
    store.dispatch(markTabAsSaved(tabId));
    if (opts.closeAfter) store.dispatch(closeTab(tabId));
    return 'saved';
  }
  setSaveDialog({ tabId, closeAfter: !!opts.closeAfter });
  return 'asking';
}

/** Stores the tab's request at the chosen place under the given (or current) name. */
export function saveTabAt(tabId: string, place: PickedLocation, nameField: string): boolean {
  const store = getStore();
  const state = store.getState();
  const tab = state.tabs.tabsById[tabId];
  if (!tab) return false;
  const name = nameField.trim() || tab.request.name || tab.name;
  // Ids are unique across collections: a copy of a stored request (a duplicated tab) gets its own.
  const taken = selectCollectionIndex(state).requestToCollection.has(tab.request.id);
  const id = taken ? newId() : tab.request.id;
  const request = { ...tab.request, id, name };
  if (place.folderId) store.dispatch(addRequestToFolder({ collectionId: place.collectionId, folderId: place.folderId, request }));
  else store.dispatch(addRequestToCollection({ collectionId: place.collectionId, request }));
  store.dispatch(renameRequest({ id, name }));
  store.dispatch(markTabAsSaved(tabId));
  const pending = getSaveDialog();
  setSaveDialog(null);
  if (pending?.tabId === tabId && pending.closeAfter) store.dispatch(closeTab(tabId));
  return true;
}
