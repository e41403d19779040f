// A small add-on built with the Stremio add-on SDK for the collections tests: one movie
// catalog with a genre extra whose titles depend on the genre asked.
// Listens on 127.0.0.1 (port from argv[2], 0 for any), prints "listening <port>" once ready,
// and keeps a log of the request paths it served at GET /__requests (not part of the add-on).
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const manifest = {
  id: 'org.vantrel.collectionsaddon',
  version: '1.0.0',
  name: 'Vantrel Collections Addon',
  description: 'Catalogs for the collections tests',
  types: ['movie'],
  idPrefixes: ['tt'],
  resources: ['catalog'],
  catalogs: [
    {
      type: 'movie', id: 'picks', name: 'Picks',
      extra: [{ name: 'genre', isRequired: false, options: ['Drama', 'Comedy'] }],
      genres: ['Drama', 'Comedy'],
    },
  ],
}

const titles = {
  '': [{ id: 'tt0000101', type: 'movie', name: 'Any Pick' }],
  Drama: [
    { id: 'tt0000201', type: 'movie', name: 'Drama One' },
    { id: 'tt0000202', type: 'movie', name: 'Drama Two' },
  ],
  Comedy: [{ id: 'tt0000301', type: 'movie', name: 'Comedy One' }],
}

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(({ extra }) => {
  const genre = (extra && extra.genre) || ''
  return Promise.resolve({ metas: titles[genre] || [] })
})

require('./peer_serve')(getRouter(builder.getInterface()))
