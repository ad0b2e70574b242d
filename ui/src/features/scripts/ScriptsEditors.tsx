// The "Scripts" sub-tab: a Pre-request / Tests selector and one JavaScript editor per script.
import { useEffect, useState } from 'react';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { Tabs } from '../../components/Tabs';
import { updatePreRequestScript, updateTestScript, useAppDispatch, useAppSelector } from '../../store';
import { PRE_REQUEST_PLACEHOLDER, TEST_PLACEHOLDER } from './placeholders';
import { prestartScriptWorkers } from './runners';
import './scripts.css';

const notBlank = (s: string | undefined) => !!s && s.trim() !== '';

export default function ScriptsEditors({ tabId }: { tabId: string }) {
  const pre = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.preRequestScript ?? '');
  const test = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.testScript ?? '');
  const dispatch = useAppDispatch();
  // Someone writing a script is about to run one: the sandbox and a test worker get ready meanwhile.
  useEffect(() => prestartScriptWorkers('testScript'), []);
  const [which, setWhich] = useState<'pre' | 'tests'>(() => (!notBlank(pre) && notBlank(test) ? 'tests' : 'pre'));
  const items = [
    { id: 'pre', label: `Pre-request${notBlank(pre) ? ' ●' : ''}` },
    { id: 'tests', label: `Tests${notBlank(test) ? ' ●' : ''}` },
  ];
  return (
    <div className="re-tab-body scripts-tab">
      <Tabs items={items} value={which} onChange={(id) => setWhich(id as 'pre' | 'tests')} ariaLabel="Scripts" className="scripts-selector" />
      <div className="scripts-editor">
        {which === 'pre' ? (
          <CodeEditor
            key="pre"
            value={pre}
            onChange={(script) => dispatch(updatePreRequestScript({ tabId, script }))}
            language="javascript"
            ariaLabel="Pre-request script"
            placeholder={PRE_REQUEST_PLACEHOLDER}
            foldGutter
            search
          />
        ) : (
          <CodeEditor
            key="tests"
            value={test}
            onChange={(script) => dispatch(updateTestScript({ tabId, script }))}
            language="javascript"
            ariaLabel="Test script"
            placeholder={TEST_PLACEHOLDER}
            foldGutter
            search
          />
        )}
      </div>
    </div>
  );
}
