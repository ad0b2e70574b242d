// Test script worker: one run, then terminated by its frame. chai and ajv are bundled in.
import { runScriptHere } from './script-runtime/scripting';
import { testApi } from './script-runtime/testApi';
import { startScriptWorker } from './script-runtime/workerMain';

// One throw-away run while the worker waits as a spare, so the user's run finds chai's paths
// already compiled.
runScriptHere(
  'testScript',
  "pc.test('warm', () => { pc.response.to.have.status(200); pc.response.to.be.ok; pc.expect(pc.response.json()).to.have.property('a'); });",
  { environment: {}, collectionVariables: {}, response: { status: 200, statusText: 'OK', headers: {}, body: '{"a":1}' } },
  testApi,
);

startScriptWorker((script, context) => runScriptHere('testScript', script, context, testApi));
