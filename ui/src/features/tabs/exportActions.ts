import { getStore } from '../../store/store';
import { findCollectionOfRequest, findFolder, findRequestHit } from '../../model/tree';
import type { Collection } from '../../model/types';
import { exportCollection, exportFolder, exportRequest, showExportResult } from '../import-export';

// Exports started from the tree and the collection page, with their notices.

const workspaces = () => getStore().getState().workspaces.list;
const collections = () => getStore().getState().collections.collections;

/** `quietCancel`: the collection page says nothing when the save dialog is dismissed. */
export async function exportCollectionWithNotice(collection: Collection, quietCancel = false): Promise<void> {
  showExportResult(await exportCollection(collection, workspaces()), quietCancel);
}

export async function exportFolderWithNotice(collectionId: string, folderId: string): Promise<void> {
  const collection = collections().find((c) => c.id === collectionId);
  const folder = collection && findFolder(collection, folderId);
  if (!collection || !folder) {
    showExportResult({ success: false, error: 'Folder not found' });
    return;
  }
  showExportResult(await exportFolder(folder, collection, workspaces()));
}

export async function exportRequestWithNotice(requestId: string): Promise<void> {
  const collection = findCollectionOfRequest(collections(), requestId);
  const request = collection ? findRequestHit(collection, requestId)?.request : undefined;
  if (!collection || !request) {
    showExportResult({ success: false, error: 'Request not found' });
    return;
  }
  showExportResult(await exportRequest(request, collection, workspaces()));
}
