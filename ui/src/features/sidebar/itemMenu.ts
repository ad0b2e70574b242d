import type { MenuItem } from '../../components/Menu';
import { notify } from '../../components/toast';
import { getStore } from '../../store/store';
import { selectCollectionIndex } from '../../store/selectors';
import { deleteCollection, deleteFolder, deleteRequest, duplicateRequest } from '../../store/slices/collectionsSlice';
import type { Folder, Request } from '../../model/types';
import { exportCollectionWithNotice, exportFolderWithNotice, exportRequestWithNotice } from '../tabs';
import { addNewRequest, openRequestInNewTab } from './treeActions';

export type MenuTarget =
  | { type: 'collection'; id: string; name: string }
  | { type: 'folder'; id: string; name: string; folder: Folder }
  | { type: 'request'; id: string; name: string; request: Request };

export interface MenuHandlers {
  rename: (target: MenuTarget) => void;
  newFolder: (collectionId: string, parentFolderId: string | null) => void;
  move: (target: MenuTarget, collectionId: string) => void;
  moveCollection: (collectionId: string) => void;
  generateSpecification: (collectionId: string) => void;
}

/** The item menu of a collection, folder or request. */
export function buildItemMenu(target: MenuTarget, h: MenuHandlers): MenuItem[] {
  const state = getStore().getState();
  const index = selectCollectionIndex(state);
  const collectionId =
    target.type === 'collection'
      ? state.collections.collections.some((c) => c.id === target.id)
        ? target.id
        : null
      : target.type === 'folder'
        ? index.folderToCollection.get(target.id) ?? null
        : index.requestToCollection.get(target.id) ?? null;
  const dispatch = getStore().dispatch;
  const items: MenuItem[] = [];
  if (collectionId) {
    items.push({ label: 'Add request', action: () => addNewRequest(collectionId, target.type === 'folder' ? target.id : null) });
    if (target.type !== 'request') {
      items.push({ label: 'Add folder', action: () => h.newFolder(collectionId, target.type === 'folder' ? target.id : null) });
      items.push({ separator: true });
    }
  }
  if (target.type === 'request') {
    items.push({ label: 'Open in new tab', action: () => openRequestInNewTab(target.request) });
    items.push({ separator: true });
    items.push({
      label: 'Duplicate',
      action: () => {
        dispatch(duplicateRequest(target.id));
        notify.success('Request duplicated', 3000);
      },
    });
  }
  if (collectionId) {
    items.push({ label: 'Rename', action: () => h.rename(target) });
    items.push({ label: 'Move', action: () => (target.type === 'collection' ? h.moveCollection(target.id) : h.move(target, collectionId)) });
  }
  if (target.type === 'collection') {
    items.push({
      label: 'More',
      children: [
        {
          label: 'Export collection',
          action: () => {
            const c = state.collections.collections.find((x) => x.id === target.id);
            if (c) void exportCollectionWithNotice(c);
          },
        },
        { label: 'Generate Specification', action: () => h.generateSpecification(target.id) },
      ],
    });
  } else {
    items.push({
      label: 'Export',
      action: () => {
        if (target.type === 'folder') void exportFolderWithNotice(collectionId ?? '', target.id);
        else void exportRequestWithNotice(target.id);
      },
    });
  }
  items.push({
    label: 'Delete',
    danger: true,
    action: () => {
      if (target.type === 'collection') dispatch(deleteCollection(target.id));
      else if (target.type === 'folder') {
        if (collectionId) dispatch(deleteFolder({ collectionId, folderId: target.id }));
      } else dispatch(deleteRequest(target.id));
    },
  });
  return items;
}
