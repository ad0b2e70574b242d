import { useStore } from 'react-redux';
import { markTabAsSaved, updateRequestInCollection, updateRequestInTab, useAppDispatch, useAppSelector, type RootState } from '../../store';
import { findRequestHit } from '../../model/tree';
import { MarkdownEditor } from './MarkdownEditor';
import './docs.css';

export const REQUEST_DOCS_PLACEHOLDER = 'Document this endpoint… supports **markdown**, _italics_, `code`, and [links](url)';

/** The request's "Docs" sub-tab: its description, written to the stored request at once. */
export function RequestDocsTab({ tabId }: { tabId: string }) {
  const store = useStore<RootState>();
  const dispatch = useAppDispatch();
  const description = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.description ?? '');
  const save = (text: string) => {
    const state = store.getState();
    const tab = state.tabs.tabsById[tabId];
    if (!tab) return;
    const wasDirty = tab.isDirty;
    dispatch(updateRequestInTab({ tabId, changes: { description: text } }));
    // Only the description goes to the stored request; other unsaved edits stay in the tab.
    let stored = false;
    if (tab.requestId && !tab.exampleId) {
      for (const c of state.collections.collections) {
        const hit = findRequestHit(c, tab.requestId);
        if (hit) {
          dispatch(updateRequestInCollection({ ...hit.request, description: text }));
          stored = true;
          break;
        }
      }
    }
    // A request kept nowhere yet stays unsaved with its new description.
    if (stored && !wasDirty) dispatch(markTabAsSaved(tabId));
  };
  return (
    <div className="re-tab-body docs-request-tab">
      <MarkdownEditor value={description} onChange={save} placeholder={REQUEST_DOCS_PLACEHOLDER} label="Request description" />
    </div>
  );
}
