// The location picker over the active workspace: its collections, and new ones made in the store.
import { useMemo } from 'react';
import { LocationPicker, type LocationPickerProps, type LocationSource } from '../../components/LocationPicker';
import { addFolder, importCollection, selectActiveWorkspaceCollections, useAppDispatch, useAppSelector } from '../../store';
import { newCollection } from '../../model/defaults';

export function LocationDialog(props: Omit<LocationPickerProps, 'source'>) {
  const dispatch = useAppDispatch();
  const collections = useAppSelector(selectActiveWorkspaceCollections);
  const workspaceName = useAppSelector((s) => s.workspaces.list.find((w) => w.id === s.workspaces.activeId)?.name);
  const workspaceId = useAppSelector((s) => s.workspaces.activeId);
  const source = useMemo<LocationSource>(
    () => ({
      collections,
      workspaceName,
      createCollection: (name) => dispatch(importCollection(newCollection(workspaceId, { name }))),
      createFolder: (collectionId, parentFolderId, name) => dispatch(addFolder({ collectionId, parentFolderId, name })),
    }),
    [collections, workspaceName, workspaceId, dispatch],
  );
  return <LocationPicker {...props} source={source} />;
}
