// A stream add-on built with the Stremio add-on SDK, for the stream list tests. Every instance
// has the same manifest name; VT_PEER_TAG names the instance inside its links and
// VT_PEER_DELAY_MS holds each stream answer back; VT_PEER_TORRENTS=2 adds a second torrent-only
// stream. Listens on 127.0.0.1 (port from argv[2]), prints "listening <port>" once ready, and
// logs the paths it was asked at GET /__requests.
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const tag = process.env.VT_PEER_TAG || 'peer'
const delay = Number(process.env.VT_PEER_DELAY_MS || 0)
const torrents = Number(process.env.VT_PEER_TORRENTS || 1)

const builder = new addonBuilder({
  id: 'org.vantrel.streams.' + tag,
  version: '1.0.0',
  name: 'Vantrel Streams',
  types: ['movie', 'series'],
  idPrefixes: ['tt'],
  resources: ['stream'],
  catalogs: [],
})

const link = (file) => 'http://127.0.0.1:9/' + tag + '/' + file

const streams = [
  {
    name: 'Peer\n1080p', title: 'The.Long.Way.2019.1080p.WEB-DL.x264', url: link('way-1080.mkv'),
    behaviorHints: { bingeGroup: tag + '-1080', proxyHeaders: { request: { 'User-Agent': 'VantrelPeer' } } },
  },
  { name: 'Peer 720p', title: 'The.Long.Way.2019.720p.FRENCH', url: link('way-720.mkv') },
  { name: 'Peer 4K', title: 'The.Long.Way.2019.2160p.HDR', infoHash: '0123456789ABCDEF0123456789ABCDEF01234567', fileIdx: 0 },
]
if (torrents > 1) {
  streams.push({ name: 'Peer 4K DV', title: 'The.Long.Way.2019.2160p.DV', infoHash: 'FEDCBA9876543210fedcba9876543210FEDCBA98' })
}

builder.defineStreamHandler(() => new Promise((resolve) => setTimeout(() => resolve({ streams }), delay)))

require('./peer_serve')(getRouter(builder.getInterface()))
