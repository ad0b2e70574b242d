import { useMemo } from 'react';
import { Folder as FolderIcon } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { updateFolderDescription } from '../../store/slices/collectionsSlice';
import { findFolderHit } from '../../model/tree';
import { DescriptionEditor } from './DescriptionEditor';

/** A folder's page: where it lives and its description, stored as it is typed. */
export function FolderPage({ tabId }: { tabId: string }) {
  const dispatch = useAppDispatch();
  const folderId = useAppSelector((s) => s.tabs.tabsById[tabId]?.folderTabId);
  const preferred = useAppSelector((s) => s.tabs.tabsById[tabId]?.folderTabCollectionId);
  const collections = useAppSelector((s) => s.collections.collections);
  const found = useMemo(() => {
    if (!folderId) return null;
    const ordered = [...collections].sort((a, b) => (a.id === preferred ? -1 : b.id === preferred ? 1 : 0));
    for (const c of ordered) {
      const hit = findFolderHit(c.folders, folderId);
      if (hit) return { collection: c, hit };
    }
    return null;
  }, [collections, folderId, preferred]);

  if (!found) {
    return (
      <div className="folder-page folder-missing" role="status">
        Folder not found.
      </div>
    );
  }
  const { collection, hit } = found;
  const crumbs = [collection.name, ...hit.ancestors.map((f) => f.name)];
  return (
    <div className="folder-page">
      <nav className="folder-breadcrumb" aria-label="Folder location">
        {crumbs.map((c, i) => (
          <span key={i} className="crumb">
            {c}
            <span className="crumb-sep" aria-hidden="true">
              ›
            </span>
          </span>
        ))}
        <h1 className="view-title crumb crumb-current">
          <FolderIcon size={14} aria-hidden="true" /> {hit.folder.name}
        </h1>
      </nav>
      <DescriptionEditor
        label="Folder description"
        value={hit.folder.description ?? ''}
        placeholder="Add a description for this folder… (supports **markdown**)"
        onChange={(description) => dispatch(updateFolderDescription({ collectionId: collection.id, folderId: hit.folder.id, description }))}
      />
    </div>
  );
}
