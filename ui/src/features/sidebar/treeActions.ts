import { getStore } from '../../store/store';
import { showTabs } from '../tabs';
import { addRequestToCollection, addRequestToFolder } from '../../store/slices/collectionsSlice';
import { setSidebarSection } from '../../store/slices/settingsSlice';
import { openExampleTab, openFolderTab, openTab, openTabNew } from '../../store/slices/tabsSlice';
import { newHttpRequest } from '../../model/defaults';
import type { Example, Folder, Request } from '../../model/types';
import { isExpanded } from './treeModel';

// What the tree's rows do, shared by clicks, keys and the item menu.

export function toggleExpansion(id: string, kind: 'collection' | 'folder'): void {
  const store = getStore();
  const open = isExpanded(store.getState().settings.sidebarOpenSections, id, kind);
  store.dispatch(setSidebarSection({ id, open: !open }));
}

export function openRequest(request: Request): void {
  getStore().dispatch(openTab(request));
  showTabs();
}

export function openRequestInNewTab(request: Request): void {
  getStore().dispatch(openTabNew(request));
  showTabs();
}

export function openFolder(folder: Folder, collectionId: string): void {
  getStore().dispatch(openFolderTab({ folderId: folder.id, folderName: folder.name, collectionId }));
  showTabs();
}

export function openExample(request: Request, example: Example): void {
  getStore().dispatch(openExampleTab({ request, example }));
  showTabs();
}

/** A new request at the collection's root or in a folder, opened in a tab. */
export function addNewRequest(collectionId: string, folderId?: string | null): Request {
  const store = getStore();
  const request = newHttpRequest();
  if (folderId) store.dispatch(addRequestToFolder({ collectionId, folderId, request }));
  else store.dispatch(addRequestToCollection({ collectionId, request }));
  store.dispatch(openTab(request));
  showTabs();
  return request;
}
